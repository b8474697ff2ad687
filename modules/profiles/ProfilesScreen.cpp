/*
 * Lists the stored profiles as tiles and runs switching and removal for the tile the user picks.
 * The list is rebuilt whenever the session changes, and a tile's index is its position in that
 * list. A switch takes one of three paths, by whether the profile is managed and already has a key
 * id, and each successful path ends in ProfileService::activateProfile. The busy flag blocks a
 * second action from the tiles. The actions are coroutines that may outlive the screen, so they
 * work on copies and touch the screen afterwards only through a QPointer.
 */
#include "profiles/ProfilesScreen.h"

#include "core/CrashReporter.h"
#include "core/Feedback.h"
#include "core/Translate.h"
#include "platform/Logger.h"
#include "profiles/AccountAccess.h"
#include "profiles/ProfileActivationSteps.h"
#include "profiles/ProfileService.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <exception>

namespace tessary {

namespace {

QString failureText(const std::exception_ptr& failure)
{
    // An exception_ptr cannot be inspected directly, so it is thrown again here to reach its text.
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// A profile lacking the fields an id is made of (a legacy record saved without its host) has no id:
// it equals no other profile and is never the active one.
std::optional<QString> idOf(const StorageProfile& profile)
{
    try {
        return profileId(profile);
    } catch (const StorageProfileError&) {
        return std::nullopt;
    }
}

} // namespace

bool profileListedBefore(const StorageProfile& a, const StorageProfile& b)
{
    // Managed ids sort in descending order, and an absent one counts as empty: "u2" comes before
    // "u1", and both before unmanaged profiles. Within one user the latest use comes first, with 0
    // for never used, so those go last. Bucket names then sort upwards.
    const QString managedA = a.managedUserId.value_or(QString());
    const QString managedB = b.managedUserId.value_or(QString());
    if (managedA != managedB)
        return managedA > managedB;
    const qint64 usedA = a.lastUsed.value_or(0);
    const qint64 usedB = b.lastUsed.value_or(0);
    if (usedA != usedB)
        return usedA > usedB;
    return a.bucketName < b.bucketName;
}

QList<StorageProfile> mergedProfileList(const ProfileSession& session)
{
    QList<StorageProfile> list = session.profiles().value_or(QList<StorageProfile>());
    if (std::optional<StorageProfile> legacy = legacyCredentials()) {
        const std::optional<QString> id = idOf(*legacy);
        // The id must exist before it is compared: two empty optionals are equal, so a legacy
        // record without an id would otherwise be taken for any listed profile that also lacks
        // one, and disappear from the list.
        const bool listed = id && std::any_of(list.cbegin(), list.cend(),
                                              [&](const StorageProfile& profile) { return idOf(profile) == id; });
        if (!listed)
            list.append(*legacy);
    }
    // Stable, so profiles that tie on all three criteria keep their stored order, with the legacy
    // one after them.
    std::stable_sort(list.begin(), list.end(), profileListedBefore);
    return list;
}

ProfilesScreenState::ProfilesScreenState(ProfileSession& session, ProfileActivationStepsFactory activationSteps,
                                         AccountAccess* account, QObject* parent)
    : QObject(parent), session_(session), activationSteps_(std::move(activationSteps)), account_(account)
{
    // Subscribes and then loads at once, because the signal reports only later changes. The
    // session is held by reference and must outlive this object.
    connect(&session_, &ProfileSession::changed, this, &ProfilesScreenState::reload);
    reload();
}

ProfilesScreenState::~ProfilesScreenState() = default;

void ProfilesScreenState::reload()
{
    const std::optional<StorageProfile>& active = session_.activeProfile();
    // Stays empty without an active profile or when that profile has no id; no tile is then marked
    // active.
    activeId_ = active ? idOf(*active) : std::nullopt;
    try {
        profiles_ = mergedProfileList(session_);
    } catch (const std::exception& error) {
        // An unreadable legacy record: the saved profiles are still listed.
        instanceLogger().warning(QStringLiteral("The legacy profile cannot be read: ") + QString::fromUtf8(error.what()));
        profiles_ = session_.profiles().value_or(QList<StorageProfile>());
        std::stable_sort(profiles_.begin(), profiles_.end(), profileListedBefore);
    }
    Q_EMIT tilesChanged();
}

// Tiles keep the order of the profile list, since switchTo and remove take a tile's index as an
// index into it. The active mark needs an existing active id, or else every profile without an id
// would match an empty one.
QVariantList ProfilesScreenState::tiles() const
{
    QVariantList tiles;
    for (const StorageProfile& profile : profiles_) {
        const bool managed = profile.managedUserId.has_value();
        tiles.append(QVariantMap{
            {QStringLiteral("title"), managed ? QString() : profile.bucketName},
            {QStringLiteral("managed"), managed},
            {QStringLiteral("encrypted"), profile.encryptionKey.has_value()},
            {QStringLiteral("subtitle"), managed ? profile.managedUserEmail.value_or(QString())
                                                 : profile.keyId + u'\n' + profile.endpoint},
            {QStringLiteral("active"), activeId_.has_value() && activeId_ == idOf(profile)},
        });
    }
    return tiles;
}

void ProfilesScreenState::setBusy(bool busy)
{
    busy_ = busy;
    Q_EMIT busyChanged();
}

void ProfilesScreenState::switchTo(int index)
{
    // The index comes from outside and may be out of range after a reload has shortened the list.
    if (busy_ || index < 0 || index >= profiles_.size())
        return;
    // The coroutine gets its own copy of the profile, because saving the new active one can
    // trigger a reload that replaces the list.
    startReported(QStringLiteral("Switching the profile"), switchToProfile(profiles_.at(index)));
}

void ProfilesScreenState::remove(int index)
{
    if (busy_ || index < 0 || index >= profiles_.size())
        return;
    startReported(QStringLiteral("Removing the profile"),
                  [](QPointer<ProfilesScreenState> self, StorageProfile profile) -> QCoro::Task<> {
                      std::exception_ptr failure;
                      try {
                          co_await self->removeStoredProfile(std::move(profile));
                      } catch (...) {
                          failure = std::current_exception();
                      }
                      // The toast comes first and does not depend on the screen still existing.
                      if (failure)
                          showErrorToast(failureText(failure));
                      if (self)
                          Q_EMIT self->removeFinished(!failure);
                      // Thrown again so that the failure also leaves the task, after the screen
                      // has been told.
                      if (failure)
                          std::rethrow_exception(failure);
                  }(this, profiles_.at(index)));
}

QCoro::Task<> ProfilesScreenState::switchToProfile(StorageProfile profile)
{
    // Shared ownership lets the "Switch anyway" action keep the same steps after this coroutine
    // has ended.
    const std::shared_ptr<ProfileActivationSteps> steps = activationSteps_();
    // Copied before the first await, as members cannot be read once the screen is gone.
    AccountAccess* const account = account_;
    QPointer<ProfilesScreenState> self(this);
    setBusy(true);
    ProgressDialogGuard progress; // "Please wait..."
    std::exception_ptr failure;
    try {
        if (!profile.managedUserId) {
            // Validation gets a copy, so the original is still there to be offered if it fails.
            StorageProfile validated = co_await ProfileService::validateProfileCredentials(profile);
            co_await ProfileService::activateProfile(*steps, std::move(validated));
        } else if (profile.keyId.isEmpty()) {
            // Without a key id there is nothing to test against the bucket, so the credentials are
            // fetched first.
            co_await switchToUnfetchedManagedProfile(*steps, account, profile);
        } else {
            co_await switchToManagedProfile(*steps, account, profile);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Only an exception leads here. The managed paths also return normally without having
    // switched, for example on an invalid session, and then no "Switch anyway" is offered.
    if (failure) {
        instanceLogger().warning(QStringLiteral("Login has failed. Error: ") + failureText(failure));
        offerSwitchAnyway(steps, std::move(profile));
    }
    progress.hide();
    // Activation navigates away, so the screen may already have been destroyed.
    if (self)
        self->setBusy(false);
}

void ProfilesScreenState::offerSwitchAnyway(std::shared_ptr<ProfileActivationSteps> steps, StorageProfile profile)
{
    SnackOptions options;
    // Pressing the action activates the stored profile without validating it, which lets the user
    // switch while the bucket cannot be reached. Steps and profile are passed as coroutine
    // parameters because those live in the coroutine's frame, while a lambda's captures go with
    // the lambda.
    options.action = SnackAction{translate(QStringLiteral("Switch anyway")), [steps, profile] {
                                     // The activation holds the steps: the action is gone once pressed.
                                     startReported(QStringLiteral("Switching the profile anyway"),
                                                   [](std::shared_ptr<ProfileActivationSteps> held,
                                                      StorageProfile stored) -> QCoro::Task<> {
                                                       co_await ProfileService::activateProfile(*held, std::move(stored));
                                                   }(steps, profile));
                                 }};
    showSnackMessage(QStringLiteral("Login has failed."), options);
}

QCoro::Task<> ProfilesScreenState::switchToUnfetchedManagedProfile(ProfileActivationSteps& steps, AccountAccess* account,
                                                                   StorageProfile profile)
{
    // The account service has to be initialised before it is asked for the restored user.
    co_await steps.initAccountService();
    std::optional<QString> user;
    if (account)
        user = co_await account->restoredUserId();
    // Without an account the user stays empty and the function ends here, so the code below can
    // use the account pointer unchecked.
    if (!user || user != profile.managedUserId) {
        instanceLogger().warning(QStringLiteral("Invalid session, please delete selected profile and login again. UID: ")
                                 + user.value_or(QStringLiteral("null")) + QStringLiteral(" PID: ")
                                 + profile.managedUserId.value_or(QString()));
        showErrorToast(QStringLiteral("Invalid session, please delete selected profile and login again"));
        co_return;
    }
    if (!co_await account->configureHostedAccount())
        co_return;
    std::optional<StorageProfile> fetched;
    // The failure is held back so that the progress dialog is hidden on both outcomes before it is
    // thrown on.
    std::exception_ptr failure;
    try {
        fetched = co_await account->fetchCredentials(false);
    } catch (...) {
        failure = std::current_exception();
    }
    // Its "Requesting new session..." replaced the screen's own dialog: the caller hides it.
    hideProgressDialog();
    if (failure)
        std::rethrow_exception(failure);
    if (!fetched) {
        const QString text = QStringLiteral("Unexpected error, please try again.");
        showErrorToast(text);
        instanceLogger().warning(text + QStringLiteral(" UID: ") + *user);
        co_return;
    }
    // Freshly fetched credentials go straight to activation without a bucket test.
    co_await ProfileService::activateProfile(steps, std::move(*fetched));
}

QCoro::Task<> ProfilesScreenState::switchToManagedProfile(ProfileActivationSteps& steps, AccountAccess* account,
                                                          StorageProfile profile)
{
    // C++ does not allow co_await in a catch handler, so the failure is stored and the refetch
    // follows after the block. The try covers activation too: a failure there also leads to a
    // refetch and a second activation.
    std::exception_ptr refused;
    try {
        StorageProfile validated = co_await ProfileService::validateProfileCredentials(profile);
        co_await ProfileService::activateProfile(steps, std::move(validated));
        co_return;
    } catch (...) {
        refused = std::current_exception();
    }
    instanceLogger().info(QStringLiteral("Invalid S3 credentials. Refetching. Error: ") + failureText(refused));
    if (std::optional<StorageProfile> fresh
        = co_await refetchManagedCredentials(steps.session(), account, std::move(profile)))
        co_await ProfileService::activateProfile(steps, std::move(*fresh));
}

QCoro::Task<std::optional<StorageProfile>>
ProfilesScreenState::refetchManagedCredentials(ProfileSession& session, AccountAccess* account, StorageProfile profile)
{
    // A copy, since the session's active profile may change during the awaits below.
    const std::optional<StorageProfile> active = session.activeProfile();
    if (!active)
        co_return std::nullopt;
    // An unmanaged active profile has no user id and so differs from a managed "u1": the refetch
    // is refused unless the active profile belongs to the same user.
    if (active->managedUserId != profile.managedUserId) {
        instanceLogger().warning(
            QStringLiteral("Requested refetch for a different user than currently logged in. Requested UID: ")
            + profile.managedUserId.value_or(QStringLiteral("null")) + QStringLiteral(" Current UID: ")
            + active->managedUserId.value_or(QStringLiteral("null")));
        co_return std::nullopt;
    }
    // Every refusal and std::exception from here on gives an empty result and the caller then
    // activates nothing. An absent account leaves the user empty, which the next check turns away
    // before the pointer is used.
    std::optional<QString> user;
    try {
        if (account)
            user = co_await account->restoredUserId();
    } catch (const std::exception&) {
        Logger(QStringLiteral("info")).warning(QStringLiteral("Session fetching failed. [refetch]"));
        co_return std::nullopt;
    }
    // Credentials of another user signed in meanwhile would replace this user's profile.
    if (!user || user != profile.managedUserId)
        co_return std::nullopt;
    try {
        // Awaited inside the try, so a failing fetch is logged here and does not reach the caller.
        co_return co_await account->fetchCredentials(true);
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("S3 credentials refetch error. Error: ") + QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<> ProfilesScreenState::removeStoredProfile(StorageProfile profile)
{
    QPointer<ProfilesScreenState> self(this);
    // The removal ends even when the screen goes meanwhile.
    ProfileSession& session = session_;
    AccountAccess* const account = account_;
    setBusy(true);
    // Optional because only a managed profile shows the "Logging out..." dialog.
    std::optional<ProgressDialogGuard> progress;
    if (profile.managedUserId) {
        ProgressDialogOptions options;
        options.message = QStringLiteral("Logging out...");
        progress.emplace(options);
    }
    std::exception_ptr failure;
    try {
        // Signing out precedes the removal, so a failed sign-out leaves the profile stored and the
        // user can try again. The profile is moved only in the last call that needs it.
        if (account)
            co_await account->signOutAccountForProfile(profile);
        co_await removeProfile(session, std::move(profile));
    } catch (...) {
        failure = std::current_exception();
    }
    // The dialog and the busy flag are cleared before the failure goes on to remove(), which shows
    // it.
    progress.reset();
    if (self)
        self->setBusy(false);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace tessary
