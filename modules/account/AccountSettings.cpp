/*
 * Runs the deletion of a managed account as one coroutine: the service deletes the user, then the
 * app signs out, then deleted() is emitted. The section can be destroyed while this waits, so what
 * the later steps need is held in the coroutine and the section is reached only through a guarded
 * pointer.
 */
#include "account/AccountSettings.h"

#include "account/AccountClient.h"
#include "account/AccountErrors.h"
#include "account/SignOut.h"
#include "core/CrashReporter.h"
#include "core/Feedback.h"
#include "platform/Logger.h"
#include "profiles/AccountAccess.h"
#include "storage/ProfileSession.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/TransferManager.h"

#include <QPointer>

namespace tessary {

bool isSignedInManagedAccount(const AccountAccess* account, const std::optional<StorageProfile>& profile)
{
    if (!profile || !profile->managedUserId)
        return false;
    // A null account gives no user id, and the comparison below then answers false.
    const std::optional<QString> userId = account ? account->currentUserId() : std::nullopt;
    return userId && *userId == *profile->managedUserId;
}

AccountSettings::AccountSettings(AccountClient& client, const ProfileSession& session, SignOutParts signOut,
                                 QObject* parent)
    : QObject(parent), client_(client), signOut_(std::move(signOut))
{
    const std::optional<StorageProfile>& profile = session.activeProfile();
    // Read once here; the property is CONSTANT, so a later change of the profile does not reach
    // it.
    twoFactorEnabled_ = profile && profile->totpFactorId.has_value();
}

void AccountSettings::deleteAccount()
{
    if (deleting_)
        return;
    startReported(QStringLiteral("Deleting the account"), runDeletion());
}

QCoro::Task<> AccountSettings::runDeletion()
{
    // The sign-out runs on after the section is gone.
    AccountClient& client = client_;
    // A copy, because the member dies with the section while the sign-out still needs these
    // callables after the wait.
    const SignOutParts signOut = signOut_;
    TransferManager& transfers = signOut.transfers();
    OfflineFilesStore& offlineFiles = signOut.offlineFiles();
    // Cleared on every path; the section goes with the settings screen once the sign-out
    // navigates away.
    struct DeletingFlag {
        explicit DeletingFlag(AccountSettings& settings) : self(&settings) { set(true); }
        ~DeletingFlag() { set(false); }
        void set(bool on) const
        {
            // Null once the section has been destroyed; the flag is then simply dropped with it.
            if (self) {
                self->deleting_ = on;
                Q_EMIT self->deletingChanged();
            }
        }
        QPointer<AccountSettings> self;
    } flag(*this);
    try {
        // The sign-out is reached only when this returns normally. Both handlers leave the
        // coroutine, so a refused deletion keeps the session, and the flag's destructor makes the
        // dialog usable again.
        co_await client.deleteUser();
    } catch (const AccountServiceError& error) {
        showErrorToast(error.message());
        co_return;
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Account deletion error: ") + QString::fromUtf8(error.what()));
        showErrorToast(QStringLiteral("Unexpected error occurred"));
        co_return;
    }
    // Built only after the deletion succeeded, and owned here so that the reference passed below
    // stays valid until the sign-out has finished.
    const std::unique_ptr<ProfileActivationSteps> steps = signOut.activationSteps();
    co_await signOutToS3Login(*steps, client, transfers, offlineFiles);
    // Emitted while deleting() is still true, since the flag falls only when the coroutine ends.
    if (flag.self)
        Q_EMIT flag.self->deleted();
}

} // namespace tessary
