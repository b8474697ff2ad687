/*
 * Runs the root's work in two strands. initState starts the profile strand, in which the queues
 * load, then the restored uploads are released, then the desktop sync starts. The backup strand
 * begins with the first frame or a return to the foreground and goes through
 * scheduleBackupOnResume to resumeBackupAfterFrame. Long work is started through startReported and
 * not awaited, so neither strand holds up the view. Start-up steps are recorded in the trace as
 * they are reached.
 */
#include "shell/AppRoot.h"

#include "backup/BackgroundBackupService.h"
#include "backup/BackupService.h"
#include "core/CrashReporter.h"
#include "core/FeatureUsageReporter.h"
#include "core/Services.h"
#include "platform/Logger.h"
#include "platform/NetworkReachability.h"
#include "platform/Platform.h"
#include "shell/AppRootScope.h"
#include "shell/DesktopTray.h"
#include "shell/ProfileQueues.h"
#include "storage/ProfileSession.h"
#include "sync/SyncRunner.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/TransferManager.h"

#include <QGuiApplication>
#include <QTimer>
#include <cstdio>

namespace tessary {

// The transfer manager is fetched during construction, so the services must be able to provide it
// by then.
AppRoot::AppRoot(const BootstrapConfig& bootstrapConfig, ProfileService& profileService,
                 Services& services, AppStateScope& scope, StartupTrace& trace)
    : bootstrapConfig_(bootstrapConfig), profileService_(profileService), services_(services),
      scope_(scope), trace_(trace),
      restoredUploads_(services.get<TransferManager>(), NetworkReachability::instance())
{
}

void AppRoot::initState()
{
    // With this as the context object, Qt drops the connection when the root is destroyed.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
            [this](Qt::ApplicationState state) { onLifecycleChange(lifecycleStateFor(state)); });
    trace_.record(QStringLiteral("lifecycleObserver"));
    if (Platform::hasSystemTray()) {
        DesktopTray::start([this]() -> FeatureUsageReporter& { return services_.get<FeatureUsageReporter>(); }, router_);
        trace_.record(QStringLiteral("trayMenu"));
    }
    startReported(QStringLiteral("Loading the profile's transfers"), startProfileWork());
}

QCoro::Task<> AppRoot::startProfileWork()
{
    const bool loaded = co_await loadProfileQueues();
    if (!loaded) {
        instanceLogger().warning(QStringLiteral(
            "Folder sync not started: the stored transfer queues could not be loaded"));
        co_return;
    }
    // Without a profile the load step returns true although nothing was loaded, so the restored
    // uploads are told only when there is one. The desktop sync start runs in both cases and is
    // then given an empty profile.
    if (activeProfileOrNull())
        restoredUploads_.queuesLoaded();
    if (Platform::runsFolderSync())
        co_await startDesktopSync();
}

QCoro::Task<bool> AppRoot::loadProfileQueues()
{
    // Having no profile counts as success, since false would make the caller log a failed load and
    // skip the sync start.
    if (!activeProfileOrNull())
        co_return true;
    co_return co_await tessary::loadProfileQueues(services_.get<TransferManager>(), services_.get<OfflineFilesStore>(),
                                                  [this](const QString& name) { trace_.record(name); });
}

QCoro::Task<> AppRoot::startDesktopSync()
{
    auto& syncRunner = services_.get<SyncRunner>();
    trace_.record(QStringLiteral("SyncRunner.startWatchers"));
    // Read once, so the watchers and the sync get the same profile even if the active one changes
    // during the wait between them.
    const std::optional<StorageProfile> profile = activeProfileOrNull();
    co_await syncRunner.startWatchers(profile);
    trace_.record(QStringLiteral("restartSyncForProfile"));
    // Begins only after the watchers' start has finished, and isn't awaited, so startProfileWork
    // can end while the sync goes on.
    startReported(QStringLiteral("Folder sync"), syncRunner.restartSyncForProfile(profile));
}

void AppRoot::afterFirstFrame()
{
    trace_.record(QStringLiteral("firstFrame"));
    scheduleBackupOnResume();
}

void AppRoot::onLifecycleChange(AppStateEnum state)
{
    // Active is dropped before it is printed or stored, so the scope keeps the state it had.
    if (state == AppStateEnum::Active)
        return;
    printLifecycleLine(state);
    // Stored before the backup is scheduled, so the resume, which runs in a later turn of the
    // event loop, finds the new state in place.
    scope_.setAppState(state);
    if (state == AppStateEnum::Resumed)
        scheduleBackupOnResume();
}

bool AppRoot::scheduleBackupOnResume()
{
    if (!activeProfileOrNull() || !Platform::runsMediaBackup())
        return false;
    // A zero timer defers the work until control is back in the event loop, and the context object
    // cancels it if the root is destroyed first.
    QTimer::singleShot(0, this, [this] { startReported(QStringLiteral("Resuming the media backup"), resumeBackupAfterFrame()); });
    return true;
}

QCoro::Task<> AppRoot::resumeBackupAfterFrame()
{
    startReported(QStringLiteral("Starting the backup host"),
                  [](BackgroundBackupService& host) -> QCoro::Task<> { co_await host.setForegroundServiceEnabled(); }(
                      scope_.backgroundBackupService()));
    // Checked again because the profile may have been closed between scheduling and this call. The
    // backup host has been started by then either way.
    const std::optional<StorageProfile> profile = activeProfileOrNull();
    if (!profile)
        co_return;
    BackupService& backup = scope_.backupService();
    // The flag only chooses the line printed below; resumeBackup is called whatever its value.
    const bool autoBackup = co_await backup.readAutoBackupFlag(*profile);
    // Started, not awaited: a pass may run for long, and the line below says what was asked.
    startReported(QStringLiteral("Resuming the media backup"), backup.resumeBackup());
    std::printf("%s\n", autoBackup ? "Auto-backup enabled" : "Auto-backup disabled");
    // Standard output is usually buffered when it goes to a pipe or file, so the line would
    // otherwise appear late.
    std::fflush(stdout);
}

} // namespace tessary
