#pragma once

#include "account/AccountLinks.h"
#include "account/AuthSession.h"
#include "core/RouteRedirect.h"
#include "storage/StorageProfile.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace tessary {

class AccountClient;
class HostedStorageClient;
class ProfileActivationSteps;
class ProfileSession;

// Turns an account sign-in into an active managed profile and keeps that profile's credentials
// fresh: the login after a sign-in, the quiet refresh the router asks for before each
// navigation, and the first-time registration of an account with the hosted storage service.
// Credentials fetched for a user who has a stored managed profile are put onto that profile
// (withFetchedCredentials), so its encryption survives every fetch.
class ManagedLogin {
public:
    using HostedLookup = std::function<const HostedStorageClient&()>;

    static constexpr qint64 staleAfterSeconds = 97200;     // 27 hours
    static constexpr qint64 requestIntervalSeconds = 120;  // between two quiet requests
    static constexpr qint64 unusableAfterSeconds = 115200; // 32 hours

    // The hosted storage client is looked up on first use (the provider tree builds it lazily).
    ManagedLogin(AccountClient& client, HostedLookup hosted, ProfileSession& session,
                 AccountLinks links = configureAccountLinks());
    ~ManagedLogin();
    ManagedLogin(const ManagedLogin&) = delete;
    ManagedLogin& operator=(const ManagedLogin&) = delete;

    // Activates the signed-in user's managed profile: a usable stored one after a test of its
    // bucket, else one with fresh credentials; without credentials it keeps (or stores) the
    // user's placeholder and goes to "/profiles". A call made while one runs is dropped. Failures
    // are logged and shown, never thrown; the progress dialog is hidden at the end.
    QCoro::Task<> handleLogin(std::unique_ptr<ProfileActivationSteps> steps);
    bool loginInProgress() const { return loginInProgress_; }

    // The active profile, with fresh credentials once a managed one is older than
    // staleAfterSeconds (unless skip); nothing without a profile, or when the credentials are
    // older than unusableAfterSeconds and could not be renewed. At most one request per
    // requestIntervalSeconds; calls overlapping a request wait for it and share its outcome.
    QCoro::Task<std::optional<StorageProfile>> refreshHostedCredentialsIfStale(bool skip);

    // Registers the user with the hosted storage service: true on 200 or 201. A refusal or a
    // failure is logged and shown; nothing is thrown.
    QCoro::Task<bool> configureHostedAccount(AccountUser user);

    // The credentials of the user, fetched quietly or behind "Requesting new session..." (left
    // for the caller to hide), normalised and put onto the user's stored profile; none when the
    // service has none yet. Failures of the request propagate.
    QCoro::Task<std::optional<StorageProfile>> fetchCredentials(AccountUser user, AuthSession session, bool quiet);

    // What the router's redirect asks: refreshHostedCredentialsIfStale, and the user of the
    // current (or restored) session, an error of the account client counting as an
    // authentication failure.
    RedirectHooks redirectHooks();

    // The current session, or the one the client restores at its start; throws when that
    // restore failed or never ran.
    QCoro::Task<std::optional<AuthSession>> currentOrRestoredSession();

private:
    QCoro::Task<std::optional<StorageProfile>> loginCandidate(const AuthSession& session);
    QCoro::Task<> keepPlaceholder(const AccountUser& user);
    QCoro::Task<std::optional<StorageProfile>> renewActiveCredentials();

    // Every coroutine of this object holds a pointer to it and looks at it after each wait: a
    // login whose request completes after this object went (with the services it was built with)
    // ends there instead of going on into them.
    QPointer<QObject> lifetime() { return &lifetime_; }

    QObject lifetime_;
    AccountClient& client_;
    HostedLookup hosted_;
    ProfileSession& session_;
    AccountLinks links_;
    bool loginInProgress_ = false;
    std::optional<qint64> lastCredentialRequest_;
    // The quiet renewal under way: later callers wait for this one instead of sending their own.
    std::optional<QFuture<std::optional<StorageProfile>>> renewal_;
};

} // namespace tessary
