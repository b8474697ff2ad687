#include "account/SignOut.h"

#include "account/AccountClient.h"
#include "account/AccountErrors.h"
#include "account/JsonHttpClient.h"
#include "core/CrashReporter.h"
#include "platform/Logger.h"
#include "profiles/ProfileActivationSteps.h"
#include "profiles/ProfileService.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/TransferManager.h"

namespace tessary {

namespace {

void logFailedLogOut(const QString& text)
{
    instanceLogger().severe(QStringLiteral("Log-out request has failed. Error: ") + text);
}

} // namespace

QCoro::Task<> signOutAccountForProfile(AccountClient& client, StorageProfile profile)
{
    const std::optional<QString> user = client.currentUserId();
    if (!profile.managedUserId || profile.managedUserId != user)
        co_return;
    // The service not answering, or answering what it should not, leaves the local sign-out
    // done: logged, not reported as a crash. A session that could not be removed from the
    // keyring is ours, and propagates.
    try {
        co_await client.signOut();
    } catch (const AccountServiceError& error) {
        logFailedLogOut(error.message());
    } catch (const HttpExchangeError& error) {
        logFailedLogOut(QString::fromUtf8(error.what()));
    } catch (const AccountReplyError& error) {
        logFailedLogOut(QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> signOutToS3Login(ProfileActivationSteps& steps, AccountClient& client, TransferManager& transferManager,
                               OfflineFilesStore& offlineFiles)
{
    co_await ProfileService::stopProfileServices(steps);
    ProfileSession& session = steps.session();
    // Not waited for: the client drops its session at once, and telling the service may take
    // long or fail without the local sign-out depending on it.
    if (session.activeProfile())
        startReported(QStringLiteral("The account sign-out"), signOutAccountForProfile(client, *session.activeProfile()));
    // While the profile is still active: its pending queue saves land in its own boxes, and the
    // emptied collections are never written over them.
    co_await transferManager.clearForSignOut();
    co_await removeActiveProfileForSignOut(session);
    // A profile still held only by the single-profile preferences of older versions has no
    // "credentials" entry: it is removed from there, so no credentials survive the sign-out.
    if (std::optional<StorageProfile> left = session.activeProfile()) {
        co_await removeProfile(session, std::move(*left));
        session.setActiveProfile(std::nullopt);
    }
    removeLegacyMasterKey();
    session.setMasterEncryptionKey(std::nullopt);
    offlineFiles.clearForSignOut();
    session.notifyListeners();
    steps.navigate(QStringLiteral("/loginS3"));
}

} // namespace tessary
