#pragma once

#include "core/Lifecycle.h"
#include "core/Router.h"
#include "shell/AppRunnerTrace.h"
#include "shell/RestoredUploadsStarter.h"

#include <QObject>
#include <QCoro/QCoroTask>

namespace tessary {

class AppStateScope;
class ProfileService;
class Services;
struct BootstrapConfig;

// The root of the view tree: keeps the bootstrap configuration and the router, and runs the root
// state's start and the lifecycle observer.
class AppRoot : public QObject {
    Q_OBJECT
    Q_PROPERTY(tessary::Router* router READ router CONSTANT)
public:
    AppRoot(const BootstrapConfig& bootstrapConfig, ProfileService& profileService, Services& services,
            AppStateScope& scope, StartupTrace& trace);

    const BootstrapConfig& bootstrapConfig() const { return bootstrapConfig_; }
    Router* router() { return &router_; }
    // Told whenever a profile's queues have loaded, at start-up and at each activation.
    RestoredUploadsStarter& restoredUploads() { return restoredUploads_; }

    // The root state's start, once the root view exists: the lifecycle observer, the desktop tray,
    // then (started, not awaited) the profile's queue loads followed by the desktop sync start.
    void initState();
    // The loads of the transfer map, the waiting queue and the offline ids, then the start of the
    // uploads the queue still held, and the desktop sync start. Both wait for the loads: a load replaces the in-memory queue, so uploads the sync
    // queued earlier would vanish and a debounced save could overwrite the stored queue. When a
    // load fails neither is started, for the same reason.
    QCoro::Task<> startProfileWork();
    // After the first frame has been drawn.
    void afterFirstFrame();

    void onLifecycleChange(AppStateEnum state);
    // Schedules the media backup's resume after the next frame; only with an active profile on
    // Android and iOS (the backup service is read only then). Returns whether it was scheduled.
    bool scheduleBackupOnResume();

private:
    QCoro::Task<bool> loadProfileQueues();
    QCoro::Task<> startDesktopSync();
    QCoro::Task<> resumeBackupAfterFrame();

    const BootstrapConfig& bootstrapConfig_;
    ProfileService& profileService_;
    Services& services_;
    AppStateScope& scope_;
    StartupTrace& trace_;
    Router router_;
    RestoredUploadsStarter restoredUploads_;
};

} // namespace tessary
