/*
 * Carries a signed-in account to an active storage profile with working credentials. handleLogin
 * obtains the session, lets loginCandidate choose a stored profile or fetch a new one, then
 * activates the result or keeps a placeholder. The refresh path measures the age of the active
 * profile and lets overlapping calls share one renewal. Both paths request credentials through
 * fetchCredentials, which merges them with the stored profile. After a wait, a guarded pointer is
 * tested before members are used again, because the object may be gone by then.
 */
#include "account/ManagedLogin.h"

#include "account/AccountClient.h"
#include "account/AccountErrors.h"
#include "account/HostedStorageClient.h"
#include "core/Feedback.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "profiles/ProfileActivationSteps.h"
#include "profiles/ProfileService.h"
#include "storage/ManagedProfile.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <exception>
#include <stdexcept>

namespace tessary {

namespace {

qint64 nowSeconds()
{
    return Clock::now().toSecsSinceEpoch();
}

QString textOf(const std::exception& error)
{
    if (const auto* account = dynamic_cast<const AccountServiceError*>(&error))
        return account->message();
    return QString::fromUtf8(error.what());
}

const Logger& infoLogger()
{
    static const Logger logger(QStringLiteral("info"));
    return logger;
}

void showProgress(const QString& message)
{
    // The dialog shown before is hidden first, so a login can change the text step by step with
    // one call each.
    hideProgressDialog();
    ProgressDialogOptions options;
    options.message = message;
    showProgressDialog(options);
}

// A profile without a key id, such as a placeholder that has had no credentials yet, does not
// count, so the login goes on to request some.
bool usableFor(const StorageProfile& profile, const QString& userId)
{
    return profile.managedUserId == userId && !profile.keyId.isEmpty();
}

std::optional<QString> verifiedTotpFactor(const AccountUser& user)
{
    for (const AccountFactor& factor : user.factors)
        if (factor.factorType == QLatin1String("totp") && factor.status == QLatin1String("verified"))
            return factor.id;
    return std::nullopt;
}

// Clears the flag (unless its owner went meanwhile) and hides the progress dialog however the
// login ends, also when a failure that is not an exception passes through.
struct LoginFlag {
    LoginFlag(bool& flag, QPointer<QObject> owner) : flag_(flag), owner_(std::move(owner)) { flag_ = true; }
    ~LoginFlag()
    {
        hideProgressDialog();
        if (owner_)
            flag_ = false;
    }
    LoginFlag(const LoginFlag&) = delete;
    LoginFlag& operator=(const LoginFlag&) = delete;
    bool& flag_;
    QPointer<QObject> owner_;
};

} // namespace

ManagedLogin::ManagedLogin(AccountClient& client, HostedLookup hosted, ProfileSession& session, AccountLinks links)
    : client_(client), hosted_(std::move(hosted)), session_(session), links_(std::move(links))
{
}

ManagedLogin::~ManagedLogin() = default;

QCoro::Task<std::optional<AuthSession>> ManagedLogin::currentOrRestoredSession()
{
    if (client_.currentSession())
        co_return client_.currentSession();
    co_return co_await client_.initialSession();
}

RedirectHooks ManagedLogin::redirectHooks()
{
    // The hooks capture a plain pointer to this object, so they may be called only while it
    // exists.
    return RedirectHooks{
        [this](bool skip) { return refreshHostedCredentialsIfStale(skip); },
        [this]() -> QCoro::Task<std::optional<QString>> {
            std::optional<AuthSession> session;
            try {
                session = co_await currentOrRestoredSession();
            } catch (const AccountServiceError& error) {
                // Only the account client's own error becomes an authentication failure; other
                // exceptions pass through unchanged.
                throw AccountAuthenticationError(error.message().toStdString());
            }
            co_return session ? std::optional(session->user.id) : std::nullopt;
        },
    };
}

QCoro::Task<std::optional<StorageProfile>> ManagedLogin::fetchCredentials(AccountUser user, AuthSession session, bool quiet)
{
    const QPointer<QObject> alive = lifetime();
    std::optional<StorageProfile> fetched = co_await hosted_().requestSession(std::move(user), std::move(session), quiet);
    // The pointer is tested before the merge uses session_. A reply without a key id is treated as
    // no credentials at all, so it does not reach the stored profile.
    if (!alive || !fetched || fetched->keyId.isEmpty())
        co_return std::nullopt;
    co_return mergeWithStoredProfile(session_, std::move(*fetched));
}

QCoro::Task<> ManagedLogin::handleLogin(std::unique_ptr<ProfileActivationSteps> steps)
{
    if (loginInProgress_)
        co_return;
    const QPointer<QObject> alive = lifetime();
    // Taken before the first wait, so a second call finds the flag set and returns at the test
    // above. The guard lives in this frame, so each return and exception below resets it.
    LoginFlag flag(loginInProgress_, alive);
    std::optional<AuthSession> session;
    try {
        session = co_await currentOrRestoredSession();
    } catch (const std::exception&) {
        infoLogger().warning(QStringLiteral("Session fetching failed. [handleLogin]"));
    }
    // Without a session the login ends here, with no toast and no placeholder.
    if (!alive || !session)
        co_return;
    try {
        std::optional<StorageProfile> candidate = co_await loginCandidate(*session);
        if (!alive)
            co_return;
        if (!candidate) {
            // A failed credential request also arrives here, already logged and shown by
            // loginCandidate, so the user still gets a placeholder.
            showProgress(QStringLiteral("Configuring..."));
            co_await keepPlaceholder(session->user);
            if (!alive)
                co_return;
            steps->navigate(QStringLiteral("/profiles"));
        } else {
            // Set on each login, also to none, so a factor the account no longer has does not stay
            // on a stored profile.
            candidate->totpFactorId = verifiedTotpFactor(session->user);
            co_await ProfileService::activateProfile(*steps, std::move(*candidate));
        }
    } catch (const std::exception& error) {
        // Nothing from here on uses a member, so the report works even if the object went during
        // the activation.
        const QString text = QStringLiteral("Failed to obtain login session. Error: ") + textOf(error);
        instanceLogger().severe(text);
        showErrorToast(text);
    }
}

QCoro::Task<std::optional<StorageProfile>> ManagedLogin::loginCandidate(const AuthSession& session)
{
    showProgress(QStringLiteral("Logging in..."));
    const QList<StorageProfile> stored = session_.profiles().value_or(QList<StorageProfile>());
    // The iterator points into the local copy of the list, which this frame keeps while the test
    // of the credentials waits.
    const auto usable = std::find_if(stored.cbegin(), stored.cend(),
                                     [&](const StorageProfile& profile) { return usableFor(profile, session.user.id); });
    if (usable != stored.cend()) {
        showProgress(QStringLiteral("Logging in..."));
        // A failure of this test is not caught here: it goes to handleLogin, which shows it and
        // keeps no placeholder. A failed request further down returns none instead, which does
        // lead to the placeholder.
        co_return co_await ProfileService::validateProfileCredentials(*usable);
    }
    instanceLogger().info(QStringLiteral("Requesting new session"));
    showProgress(QStringLiteral("Configure session..."));
    try {
        co_return co_await fetchCredentials(session.user, session, false);
    } catch (const std::exception& error) {
        const QString text = QStringLiteral("Failed to request S3 credentials. Error: ") + textOf(error);
        instanceLogger().warning(text);
        showErrorToast(text);
    }
    co_return std::nullopt;
}

QCoro::Task<> ManagedLogin::keepPlaceholder(const AccountUser& user)
{
    // A profile of this user kept by a sign-out holds its master key: only its time changes.
    if (std::optional<StorageProfile> stored = storedManagedProfile(session_, user.id)) {
        stored->sessionFetchTimestamp = nowSeconds();
        co_await saveProfileToList(session_, std::move(*stored));
        co_return;
    }
    // It carries the user's id but is given no key id, so the next login requests credentials
    // again.
    StorageProfile placeholder;
    placeholder.softDeleteEnabled = false;
    placeholder.managedUserId = user.id;
    placeholder.managedUserEmail = user.email;
    placeholder.sessionFetchTimestamp = nowSeconds();
    co_await saveProfileToList(session_, std::move(placeholder));
}

QCoro::Task<std::optional<StorageProfile>> ManagedLogin::refreshHostedCredentialsIfStale(bool skip)
{
    const std::optional<StorageProfile> profile = session_.activeProfile();
    if (!profile)
        co_return std::nullopt;
    // A missing timestamp counts as 0, which makes the profile both stale and unusable. With a
    // fetch 100000 s ago the age is above 97200, so a renewal is tried, and if it brings nothing
    // the old profile is still returned. At 120000 s, above 115200, the same outcome returns
    // nothing. An age of exactly 97200 is still fresh.
    const qint64 age = nowSeconds() - profile->sessionFetchTimestamp.value_or(0);
    if (skip || !profile->managedUserId || age <= staleAfterSeconds)
        co_return profile;
    std::optional<StorageProfile> renewed;
    const QPointer<QObject> alive = lifetime();
    if (renewal_) {
        // A copy of the future, because the call that runs the renewal resets the member while
        // this one waits.
        QFuture<std::optional<StorageProfile>> shared = *renewal_;
        renewed = co_await shared;
    } else {
        QPromise<std::optional<StorageProfile>> promise;
        // Stored before the first wait, so a call that comes in during the request finds it and
        // joins.
        renewal_ = promise.future();
        promise.start();
        std::exception_ptr failure;
        try {
            renewed = co_await renewActiveCredentials();
            promise.addResult(renewed);
        } catch (...) {
            failure = std::current_exception();
            // Kept for the waiting calls as well, so they see the same failure as this one. A
            // failed save of the renewed profile gets here; a failed request does not, as
            // renewActiveCredentials swallows it.
            promise.setException(failure);
        }
        // Cleared before finish() lets the waiters go on, so a later call starts its own renewal
        // instead of reading this finished one. The promise is local, so waiters are released even
        // when the object is gone.
        if (alive)
            renewal_.reset();
        promise.finish();
        if (failure)
            std::rethrow_exception(failure);
    }
    if (renewed)
        co_return renewed;
    // The age was taken before the wait, so time spent on the renewal is not counted.
    if (age > unusableAfterSeconds)
        co_return std::nullopt;
    co_return profile;
}

QCoro::Task<std::optional<StorageProfile>> ManagedLogin::renewActiveCredentials()
{
    const QPointer<QObject> alive = lifetime();
    std::optional<AuthSession> session;
    try {
        session = co_await currentOrRestoredSession();
    } catch (const std::logic_error& error) {
        infoLogger().warning(QStringLiteral("Session fetching failed. [expiryRefetch]. Error: ") + textOf(error));
    } catch (const std::exception& error) {
        infoLogger().warning(QStringLiteral("Session fetching failed. [expiryRefetch]. Exception: ") + textOf(error));
    }
    if (!alive || !session)
        co_return std::nullopt;
    // A request that ended at 1000 blocks another until 1120 inclusive; 1121 is the first second
    // that passes. The caller then falls back on the old profile while its age allows.
    if (lastCredentialRequest_ && nowSeconds() - *lastCredentialRequest_ <= requestIntervalSeconds)
        co_return std::nullopt;
    std::optional<StorageProfile> renewed;
    try {
        renewed = co_await fetchCredentials(session->user, *session, true);
    } catch (const std::exception&) {
        // The old credentials stay in use until they are unusable.
    }
    if (!alive)
        co_return std::nullopt;
    // Set for failed and empty answers too, so an unreachable service is not asked again at each
    // navigation.
    lastCredentialRequest_ = nowSeconds();
    if (!renewed)
        co_return std::nullopt;
    co_await saveAndActivateProfile(session_, *renewed);
    co_return renewed;
}

QCoro::Task<bool> ManagedLogin::configureHostedAccount(AccountUser user)
{
    showProgress(QStringLiteral("Account initial configuration..."));
    const QString support = links_.support; // read before the request: this may be gone after it
    bool registered = false;
    try {
        // A user without an e-mail address is registered with an empty text.
        const HttpReply reply = co_await hosted_().registerAccount(user.id, user.email.value_or(QString()));
        if (reply.status == 200 || reply.status == 201) {
            registered = true;
        } else if (reply.status == 429) {
            // Still returns false, so the caller does not take the account as registered.
            showToast(QStringLiteral("Account is being configured. Please try again in a minute."));
        } else {
            const QString code = QStringLiteral("Unknown error occurred during account configuration. Code: ")
                                 + QString::number(reply.status);
            instanceLogger().severe(code + QStringLiteral(". UID: ") + user.id);
            showErrorToast(code + QStringLiteral(". If problem persists, please contact ") + support + u'.');
        }
    } catch (const std::exception& error) {
        instanceLogger().severe(QStringLiteral("An error occurred during account configuration. Error: ") + textOf(error)
                                + QStringLiteral(". UID: ") + user.id);
        showErrorToast(QStringLiteral("An error occurred during account configuration. If problem persists, please contact ")
                       + support + u'.');
    }
    // Success, refusal and caught failure all meet here, so the dialog opened at the start is
    // closed for each.
    hideProgressDialog();
    co_return registered;
}

} // namespace tessary
