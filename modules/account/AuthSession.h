#pragma once

#include "platform/SharedSecret.h"

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessary {

// A second factor of an account user ("totp" when it is an authenticator app).
struct AccountFactor {
    QString id;
    QString factorType;
    QString status; // "verified" once in use
};

// The user of an account session, as the account service describes it.
struct AccountUser {
    QString id;
    std::optional<QString> email; // needed to ask for hosted storage credentials
    QList<AccountFactor> factors;

    // {"id", "email", "factors": [{"id", "factor_type", "status"}]}. A member that is missing
    // or of another kind fails with JsonFieldError naming it.
    static AccountUser fromJson(const nlohmann::ordered_json& json);
    nlohmann::ordered_json toJson() const;
};

// A signed-in account's session: the tokens the account service handed out and their user.
// The tokens are held like keys (SharedSecret), since a session is copied to whoever needs it.
struct AuthSession {
    SharedSecret accessToken;
    SharedSecret refreshToken;
    qint64 expiresAt = 0; // seconds since the epoch, when the access token runs out
    AccountUser user;

    // {"access_token", "refresh_token", "expires_at", "user"}: the session replies of the account
    // service and the stored text alike. Failures name the member, never a value.
    static AuthSession fromJson(const nlohmann::ordered_json& json);
    // Reads the stored text; what it parsed is wiped. A text that is not such an object fails
    // with JsonFieldError.
    static AuthSession fromText(QString text);
    // The compact JSON text that secure storage keeps; the caller wipes it once passed on.
    QString toText() const;

    // Whether the access token has at most `seconds` left at `nowSeconds` (or is spent).
    bool expiresWithin(qint64 seconds, qint64 nowSeconds) const { return expiresAt - nowSeconds <= seconds; }
};

} // namespace tessary
