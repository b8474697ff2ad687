#pragma once

#include "account/AccountSessionStorage.h"
#include "account/AuthSession.h"
#include "account/JsonHttpClient.h"
#include "platform/SharedSecret.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessary {

// Where the account service is and how the client keeps its session fresh.
struct AccountClientOptions {
    QString address;           // the service's base address (http or https)
    SharedSecret anonymousKey; // the service's public key for this app, a JSON Web Token
    // Tokens are renewed this long before they run out.
    std::chrono::seconds renewBefore = std::chrono::seconds(60);
    // A renewal that could not reach the service is tried again after this.
    std::chrono::milliseconds retryAfter = std::chrono::seconds(30);
    JsonHttpLimits limits;
};

// The options of this installation: the address from TESSARY_ACCOUNT_URL and the key from
// TESSARY_ACCOUNT_KEY. Both are empty unless a deployment sets them; every operation then fails
// with "... is not configured" and sends nothing.
AccountClientOptions configureAccountClient();

// A change of the signed-in user's e-mail address or password; the other stays unset.
struct AccountUserUpdate {
    std::optional<QString> email;
    std::optional<QString> password;
};

// The client of the hosted account service (docs/architecture.md, "Account service protocol"):
// e-mail and password authentication, the session with its renewal, and the auth-state events.
// The session text goes to secure storage through the AccountSessionStorage hook and is restored
// from there by initialize.
//
// Failures throw: AccountServiceError when the service refused with a message (or nobody is
// signed in), AppError with field errors when it refused fields, ServiceConfigurationError
// when its address or key is not configured; anything else (HttpExchangeError, AccountReplyError,
// JsonFieldError naming a member, a keyring failure) is unexpected. No error text carries a
// token or a reply body.
class AccountClient : public QObject {
    Q_OBJECT
public:
    enum class AuthChange { signedIn, signedOut, tokenRefreshed, userUpdated, passwordRecovery };
    Q_ENUM(AuthChange)

    explicit AccountClient(QObject* parent = nullptr);
    ~AccountClient() override;

    // Takes the options and the hook, then restores the stored session: one with time left
    // becomes the session (signedIn); one about to run out is renewed first (tokenRefreshed);
    // one the service refuses to renew (400, 401) is removed; one the service cannot be reached
    // for is kept and renewed later. The event comes from the event loop, after this returns.
    // Throws when the options are not configured or the hook fails; nothing is restored then.
    QCoro::Task<> initialize(AccountClientOptions options, AccountSessionStorage storage);

    // The session, while one is signed in and its token is usable.
    const std::optional<AuthSession>& currentSession() const { return session_; }
    std::optional<QString> currentUserId() const;
    // The session once the restore of initialize has ended: at once when there is one, else
    // after waiting for a restore under way. Throws when initialize failed or never ran.
    QCoro::Task<std::optional<AuthSession>> initialSession();

    // Signs in and keeps the session (signedIn).
    QCoro::Task<> signInWithPassword(QString email, QString password);
    // A new account, confirmed through a link to redirectTo; completes with its user.
    QCoro::Task<AccountUser> signUp(QString email, QString password, QString redirectTo);
    // Asks the service to mail a password reset link to redirectTo.
    QCoro::Task<> resetPasswordForEmail(QString email, QString redirectTo);
    // Changes the signed-in user (userUpdated); completes with the user as changed.
    QCoro::Task<AccountUser> updateUser(AccountUserUpdate update);
    // Signs in with the token of a password reset link (passwordRecovery).
    QCoro::Task<> openRecoveryLink(QString token);
    // Ends the session here at once, also without network: drops it, removes the stored text,
    // emits signedOut, then tells the service and throws what went wrong on either side.
    QCoro::Task<> signOut();
    // Deletes the signed-in user's account (the service's remote procedure "delete_user").
    QCoro::Task<> deleteUser();

Q_SIGNALS:
    void authStateChanged(tessary::AccountClient::AuthChange change);
    // The restore of initialize has ended, either way.
    void recoveryEnded();
    // The client's own: a save of the session has ended and the next may write.
    void saveTurnFreed();

private:
    enum class Recovery { notStarted, running, done, failed };
    enum class RefreshOutcome { renewed, refused, unreachable };
    struct Refresh {
        RefreshOutcome outcome = RefreshOutcome::unreachable;
        std::optional<AuthSession> session;
        QString failure;
    };

    void requireConfigured() const;
    const AuthSession& requireSession() const;
    // One request; the reply whatever its status.
    QCoro::Task<HttpReply> exchange(QByteArray method, QString path, nlohmann::ordered_json body,
                                    std::optional<SharedSecret> bearer) const;
    // The JSON of a 2xx reply; any other status throws the error the reply describes.
    static nlohmann::ordered_json readReply(HttpReply reply);
    // exchange and readReply in one.
    QCoro::Task<nlohmann::ordered_json> call(QByteArray method, QString path, nlohmann::ordered_json body,
                                             std::optional<SharedSecret> bearer = std::nullopt) const;

    QCoro::Task<> restore();
    QCoro::Task<Refresh> refresh(SharedSecret refreshToken) const;
    QCoro::Task<> renew();

    // Makes the session the current one (and the one to renew) or drops it; each replaces what
    // later saves write.
    void adopt(AuthSession session);
    void drop();
    // Writes what is current to secure storage: the session, the one kept for a later renewal,
    // else no text. Saves take turns, so the last one writes the newest state.
    QCoro::Task<> saveSession();
    void scheduleRenewal();
    void announceLater(AuthChange change);
    void endRecovery(Recovery outcome);

    AccountClientOptions options_;
    AccountSessionStorage storage_;
    JsonHttpClient http_;
    std::optional<AuthSession> session_;
    // A restored session whose renewal could not reach the service: kept, not usable.
    std::optional<AuthSession> waiting_;
    // Changes whenever the session is replaced or dropped, so a late renewal reply is ignored.
    quint64 epoch_ = 0;
    Recovery recovery_ = Recovery::notStarted;
    bool initialized_ = false;
    bool refreshing_ = false;
    bool saving_ = false;
    QTimer renewal_;
};

} // namespace tessary
