/*
 * Passes the steps of a profile activation on to the services that do the work, fetching them from
 * the provider tree or the scope when a step runs. Two steps depend on each other: startQueueLoads
 * leaves a shared record in loads_, and restartSyncForProfile waits on that record, so within one
 * activation the loads have to be started first. Both return without waiting for their work, while
 * the steps that return a task can be awaited by the caller.
 */
#include "shell/AppActivationSteps.h"

#include "account/AccountService.h"
#include "backup/BackupService.h"
#include "browser/listing/DriveState.h"
#include "browser/listing/EntryCache.h"
#include "core/CrashReporter.h"
#include "core/Services.h"
#include "platform/Logger.h"
#include "shell/AppRoot.h"
#include "shell/AppRootScope.h"
#include "shell/ProfileQueues.h"
#include "storage/ProfileSession.h"
#include "sync/SyncRunner.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/TransferManager.h"

#include <QCoro/QCoroSignal>
#include <QTimer>

namespace tessary {

// Shared by the load coroutine and the sync waiting for it, so it outlives this object if either
// still runs. The flag finished covers a sync that asks after the loads ended, and the timer's
// timeout wakes one that asked before.
struct AppActivationSteps::QueueLoads {
    QTimer ended;
    bool finished = false;
    bool allLoaded = true;
};

AppActivationSteps::AppActivationSteps(Services& services, AppStateScope& scope, AppRoot& root,
                                       AccountClient& accountClient, std::function<void(const QString&)> navigate)
    : services_(services), scope_(scope), root_(root), accountClient_(accountClient), navigate_(std::move(navigate))
{
}

AppActivationSteps::~AppActivationSteps() = default;

ProfileSession& AppActivationSteps::session()
{
    return services_.get<ProfileSession>();
}

void AppActivationSteps::stopBackup()
{
    BackupService& backup = scope_.backupService();
    backup.cancel();
    backup.resetState();
}

QCoro::Task<> AppActivationSteps::cancelSyncWatchers()
{
    co_await services_.get<SyncRunner>().cancelWatchers();
}

void AppActivationSteps::clearEntryCache()
{
    services_.get<EntryCache>().clear();
}

QCoro::Task<> AppActivationSteps::flushTransferSaves()
{
    co_await services_.get<TransferManager>().flushPendingSaves();
}

void AppActivationSteps::clearBrowserState()
{
    services_.get<DriveState>().clearForProfileChange();
}

QCoro::Task<> AppActivationSteps::initAccountService()
{
    co_await tessary::initAccountService(accountClient_);
}

void AppActivationSteps::startQueueLoads()
{
    // A new record for each call: coroutines of an earlier activation hold their own pointer and
    // keep reading their own result.
    loads_ = std::make_shared<QueueLoads>();
    loads_->ended.setSingleShot(true);
    // The lambda captures nothing and takes all it uses as parameters, because a coroutine copies
    // its parameters into its frame, while captures would die with the temporary lambda.
    startReported(QStringLiteral("Loading the profile's queues"),
                  [](TransferManager& transfers, OfflineFilesStore& offline, RestoredUploadsStarter& restored,
                     std::shared_ptr<QueueLoads> loads) -> QCoro::Task<> {
                      loads->allLoaded = co_await loadProfileQueues(transfers, offline);
                      // Set before the timer starts, so a sync starting from here on skips the
                      // wait instead of waiting for a timeout that may already have passed.
                      loads->finished = true;
                      loads->ended.start(0);
                      if (loads->allLoaded)
                          restored.queuesLoaded();
                  }(services_.get<TransferManager>(), services_.get<OfflineFilesStore>(), root_.restoredUploads(),
                    loads_));
}

void AppActivationSteps::scheduleBackupOnResume()
{
    root_.scheduleBackupOnResume();
}

QCoro::Task<> AppActivationSteps::startSyncWatchers()
{
    co_await services_.get<SyncRunner>().startWatchers(session().activeProfile());
}

void AppActivationSteps::restartSyncForProfile()
{
    // The active profile is copied when the step is called, so the sync starts for that profile
    // however long the loads take.
    startReported(QStringLiteral("Folder sync"),
                  [](SyncRunner& syncRunner, std::shared_ptr<QueueLoads> loads,
                     std::optional<StorageProfile> profile) -> QCoro::Task<> {
                      // Without a record no loads were started here, and the sync goes ahead at
                      // once.
                      if (loads && !loads->finished)
                          co_await qCoro(&loads->ended, &QTimer::timeout);
                      if (loads && !loads->allLoaded) {
                          instanceLogger().warning(QStringLiteral(
                              "Folder sync not started: the stored transfer queues could not be loaded"));
                          co_return;
                      }
                      co_await syncRunner.restartSyncForProfile(std::move(profile));
                  }(services_.get<SyncRunner>(), loads_, session().activeProfile()));
}

void AppActivationSteps::navigate(const QString& location)
{
    if (navigate_)
        navigate_(location);
}

} // namespace tessary
