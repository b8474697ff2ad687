#pragma once

#include "storage/StorageProfile.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace tessary {

class AppRoot;
class AppSettings;
class AppStateScope;
class Services;

// What activating a profile stops, reloads and restarts: each step reaches the app's real service
// (from the provider tree, the app-state scope and the root). Screens build one from the objects
// they were given; tests derive from it to record the order of the steps.
class ProfileActivationSteps {
public:
    // navigate replaces the current location of the root navigation.
    ProfileActivationSteps(Services& services, AppStateScope& scope, AppRoot& root,
                           std::function<void(const QString&)> navigate);
    virtual ~ProfileActivationSteps();

    virtual AppSettings& appSettings();
    // BackupService.cancel, then BackupService.resetState (called on Android and iOS only).
    virtual void stopBackup();
    // Cancels every directory-watcher subscription of the sync runner.
    virtual QCoro::Task<> cancelSyncWatchers();
    virtual void clearEntryCache();
    // Writes the transfer manager's pending saves while the old profile is still active, so a
    // debounced save is neither lost nor written after the switch.
    virtual QCoro::Task<> flushTransferSaves();
    // Empties the browser's listing and clears its location, without notifying.
    virtual void clearBrowserState();
    virtual QCoro::Task<> initAccountService();
    // Starts TransferManager.loadTransfers, TransferManager.loadWaitingQueue and then
    // OfflineFilesStore.loadOfflineIds without waiting for them (each reports its own failure).
    virtual void startQueueLoads();
    virtual void scheduleBackupOnResume();
    virtual QCoro::Task<> startSyncWatchers();
    // Schedules the sync of every enabled folder pair; returns before the syncs run. The syncs
    // wait for the queue loads: a load replaces the in-memory queues, so uploads queued by a sync
    // before it would vanish. When a load fails, no sync starts.
    virtual void restartSyncForProfile();
    virtual void navigate(const QString& location);

protected:
    ProfileActivationSteps() = default;

public:
    // The queue loads started by one activation, which its sync waits for.
    struct QueueLoads;

private:
    Services* services_ = nullptr;
    std::shared_ptr<QueueLoads> loads_;
    AppStateScope* scope_ = nullptr;
    AppRoot* root_ = nullptr;
    std::function<void(const QString&)> navigate_;
};

// Validates, tests and activates storage profiles. Created once at start-up; busy is set while an
// account form works (the connect screen disables its actions meanwhile).
class ProfileService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY changed)
public:
    // The limit on the whole bucket read test.
    static constexpr int readTestTimeLimitSeconds = 5;

    ProfileService() = default;

    bool busy() const { return busy_; }
    void setBusy(bool busy)
    {
        busy_ = busy;
        Q_EMIT changed();
    }

    // Normalises the profile's endpoint and reads the bucket's read-test object (a missing object
    // proves the key pair reaches the bucket). Completes with the normalised profile, or throws an
    // AppError whose errors hold "endpoint" = what went wrong. A region error that names the
    // bucket's region is retried once with that region.
    static QCoro::Task<StorageProfile> validateProfileCredentials(StorageProfile profile, bool isRetry = false);

    // Whether the bucket answers a listing of object versions; any failure gives false.
    static QCoro::Task<bool> supportsVersioning(StorageProfile profile);

    // Derives and saves the active profile's derived key when it has a master key but no derived
    // key yet. Failures of the derivation and the save propagate.
    static QCoro::Task<> ensureDerivedKey(AppSettings& appSettings);

    // The first step of an activation (also the sign-out's): the backup (Android and iOS only),
    // the sync watchers, the entry cache and the browser's listing.
    static QCoro::Task<> stopProfileServices(ProfileActivationSteps& steps);

    // Stops the profile's services, saves the profile as the active one, ensures its derived key,
    // reloads the per-profile queues, restarts sync and navigates to "/". A failing awaited step
    // ends the sequence there and propagates; steps already done stay done.
    static QCoro::Task<> activateProfile(ProfileActivationSteps& steps, StorageProfile profile);

    // The settings action "Set up CORS": puts the app's CORS rule on the active profile's bucket
    // and tells the outcome in a snack message; an S3 client error is shown, others propagate.
    static QCoro::Task<> setUpCorsForActiveProfile();

Q_SIGNALS:
    void changed();

private:
    bool busy_ = false;
};

} // namespace tessary
