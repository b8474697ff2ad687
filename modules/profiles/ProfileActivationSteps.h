#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace tessary {

class ProfileSession;

// What activating a profile stops, reloads and restarts. The services behind the steps (browser,
// sync, backup, transfers, account) sit above this module, so the shell implements the steps over
// the app's real services and hands a factory of them to the screens; tests derive their own to
// record the order of the steps.
class ProfileActivationSteps {
public:
    virtual ~ProfileActivationSteps() = default;

    virtual ProfileSession& session() = 0;
    // BackupService.cancel, then BackupService.resetState (called on Android and iOS only).
    virtual void stopBackup() = 0;
    // Cancels every directory-watcher subscription of the sync runner.
    virtual QCoro::Task<> cancelSyncWatchers() = 0;
    virtual void clearEntryCache() = 0;
    // Writes the transfer manager's pending saves while the old profile is still active, so a
    // debounced save is neither lost nor written after the switch.
    virtual QCoro::Task<> flushTransferSaves() = 0;
    // Empties the browser's listing and clears its location, without notifying.
    virtual void clearBrowserState() = 0;
    virtual QCoro::Task<> initAccountService() = 0;
    // Starts TransferManager.loadTransfers, TransferManager.loadWaitingQueue and then
    // OfflineFilesStore.loadOfflineIds without waiting for them (each reports its own failure).
    // Once all three have loaded, the uploads the waiting queue holds start when the network is up.
    virtual void startQueueLoads() = 0;
    virtual void scheduleBackupOnResume() = 0;
    virtual QCoro::Task<> startSyncWatchers() = 0;
    // Schedules the sync of every enabled folder pair; returns before the syncs run. The syncs
    // wait for the queue loads: a load replaces the in-memory queues, so uploads queued by a sync
    // before it would vanish. When a load fails, no sync starts.
    virtual void restartSyncForProfile() = 0;
    // Replaces the current location of the root navigation.
    virtual void navigate(const QString& location) = 0;
};

// Builds the steps of one activation; the shell hands one over the app's services to the screens.
using ProfileActivationStepsFactory = std::function<std::unique_ptr<ProfileActivationSteps>()>;

} // namespace tessary
