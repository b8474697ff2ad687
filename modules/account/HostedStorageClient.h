#pragma once

#include "account/AuthSession.h"
#include "account/JsonHttpClient.h"
#include "platform/SecretBytes.h"
#include "platform/SharedSecret.h"
#include "storage/StorageProfile.h"

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessary {

class AppSettings;

// Where the hosted storage service is and the key its request tokens are signed with.
struct HostedStorageOptions {
    QString address;        // the service's base address (http or https)
    SharedSecret sharedKey; // the key's standard Base64 text, shared with the service
    JsonHttpLimits limits;
};

// The options of this installation: the address from TESSARY_HOSTED_STORAGE_URL and the key from
// TESSARY_HOSTED_STORAGE_KEY. Both are empty unless a deployment sets them; every request then
// fails with "... is not configured" and sends nothing.
HostedStorageOptions configureHostedStorage();

// The HMAC key of the request tokens: the configured text decoded as strict standard Base64,
// whose bytes must be UTF-8 text (the service signs with the UTF-8 bytes of that text, so bytes
// that are not would sign with another key). Throws ServiceConfigurationError naming the
// setting, never the key.
SecretBytes hostedStorageSigningKey(const SharedSecret& base64Key);

// The app's side of the hosted storage service, which exchanges a signed-in account for S3
// credentials of a bucket it manages. Each request carries a fresh HS256 token of the claims
// "userId", "email", "platform", "installationId", "version", "exp" and "iat" (in that order),
// valid for tokenLifetime seconds.
class HostedStorageClient {
public:
    static constexpr qint64 tokenLifetime = 600;

    explicit HostedStorageClient(AppSettings& settings, HostedStorageOptions options = configureHostedStorage());

    // "/register": the account, so the service sets up its bucket. Completes with the reply
    // whatever its status; throws when the request cannot be made or answered.
    QCoro::Task<HttpReply> registerAccount(QString userId, QString email) const;
    // "/session": the credentials of the account's bucket, asked with its access token.
    QCoro::Task<HttpReply> fetchSession(QString userId, QString email, SharedSecret accessToken) const;

    // A new managed profile with the account's credentials, or nothing: on 204 (the account is
    // not registered yet) a registration is started and not waited for; any other status but 200
    // is logged. Unless quiet it shows the progress dialog "Requesting new session..." and leaves
    // it to the caller to hide. A user without an e-mail address, a 200 reply without the four
    // texts, an unreachable service or a configuration fault throw, before anything is sent where
    // they can.
    QCoro::Task<std::optional<StorageProfile>> requestSession(AccountUser user, AuthSession session,
                                                              bool quiet = false) const;

private:
    QCoro::Task<nlohmann::ordered_json> claims(QString userId, QString email) const;
    QCoro::Task<HttpReply> postRegisterToken(nlohmann::ordered_json claims) const;
    QCoro::Task<HttpReply> postSessionRequest(nlohmann::ordered_json claims, SharedSecret accessToken) const;
    // Adds "exp" and "iat" of one clock reading and signs.
    QString sign(nlohmann::ordered_json claims) const;
    QCoro::Task<HttpReply> post(QString path, QByteArray contentType, QByteArray body) const;
    void requireConfigured() const;

    AppSettings& settings_;
    HostedStorageOptions options_;
    JsonHttpClient http_;
};

} // namespace tessary
