/*
 * Carries out the user's requests for one pair by calling the repositories, the runner and the
 * engine in a fixed order, reloading the folder list once the settings are stored. Stop requests
 * travel through the engine's list of cancelled pair keys, which SyncRun checks as it goes: stop
 * and remove append the pair's key, start takes one off.
 */
#include "sync/SyncPairActions.h"

#include "core/ConfirmDialog.h"
#include "core/CrashReporter.h"
#include "sync/SyncEngine.h"
#include "sync/SyncFoldersState.h"
#include "sync/SyncRemoteLocation.h"
#include "sync/SyncRunner.h"
#include "sync/SyncSettingsRepository.h"
#include "sync/SyncStateRepository.h"

#include <stdexcept>

namespace tessary {

namespace {

// Takes the profile and folder by value because the coroutine can go on after add() has completed;
// the runner is only referenced and must outlive it.
QCoro::Task<> syncInBackground(SyncRunner& runner, StorageProfile profile, SyncFolder folder)
{
    co_await runner.runSync(std::move(profile), std::move(folder));
}

// The user started the pair: deletions the guard holds back are theirs to allow.
QCoro::Task<bool> askToDelete(QString localPath, MassDeletion deletion)
{
    const QString message = "Sync [" + localPath + "] would delete " + QString::number(deletion.count) + " of "
                            + QString::number(deletion.total) + " files in the " + deletion.side + ". Delete them?";
    const std::optional<bool> confirmed =
        co_await showConfirmDialog(QStringLiteral("Delete"), message, QStringLiteral("Confirm deletion"));
    // A dialog that ends without an answer counts as a refusal.
    co_return confirmed.value_or(false);
}

} // namespace

QCoro::Task<SyncFolder> SyncPairActions::add(StorageProfile profile, QString localPath, QString remoteText, SyncMode mode)
{
    if (const auto error = remoteLocationError(remoteText))
        throw std::invalid_argument(error->toStdString());
    SyncFolder folder;
    folder.localPath = localPath;
    folder.remotePath = pairRemotePath(remoteText);
    folder.mode = mode;
    folder.conflict = false;
    co_await settings_.insert(profile, folder);
    co_await runner_.watchPair(profile, folder);
    startReported(QStringLiteral("Folder sync"), syncInBackground(runner_, profile, folder));
    co_await folders_.reload(profile);
    co_return folder;
}

QCoro::Task<> SyncPairActions::start(StorageProfile profile, SyncFolder folder)
{
    co_await settings_.setEnabled(profile, folder, true);
    co_await runner_.watchPair(profile, folder);
    // A request left over from an earlier stop would otherwise end the new run at its first entry.
    engine_.cancelledPairKeys().removeOne(syncPairKey(folder));
    co_await folders_.reload(profile);
    folder.enabled = true;
    // Named, not a temporary inside the co_await: g++ 12 destroys such a temporary twice.
    DeletionApproval approval = [localPath = folder.localPath](MassDeletion deletion) {
        return askToDelete(localPath, std::move(deletion));
    };
    co_await runner_.runSync(profile, folder, std::move(approval));
}

QCoro::Task<> SyncPairActions::stop(StorageProfile profile, SyncFolder folder)
{
    co_await runner_.stopWatcher(folder);
    co_await settings_.setEnabled(profile, folder, false);
    engine_.cancelledPairKeys().append(syncPairKey(folder));
    co_await folders_.reload(profile);
}

QCoro::Task<> SyncPairActions::remove(StorageProfile profile, SyncFolder folder)
{
    co_await runner_.stopWatcher(folder);
    engine_.cancelledPairKeys().append(syncPairKey(folder));
    co_await settings_.remove(profile, folder);
    // Listed after the removal, so this pair is not among those whose rows are kept.
    const QList<SyncFolder> remaining = co_await settings_.listSyncFolders(profile);
    co_await state_.deleteRowsOfPair(profile, folder, remaining);
    co_await folders_.reload(profile);
}

} // namespace tessary
