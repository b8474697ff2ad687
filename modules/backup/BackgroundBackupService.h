#pragma once

#include "backup/background_service/IsolatePorts.h"
#include "platform/MethodChannel.h"
#include "platform/QuietTimer.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tessary {

class BackgroundServiceGraph;
class BoxStore;
class MediaGallery;
class ProfileSession;
class TransferManager;

// What a BackgroundBackupService waits with and where its background run finds its parts.
struct BackgroundBackupOptions {
    // Makes the timers the lock waits on; each wait makes its own, on the waiting thread.
    std::function<std::unique_ptr<QuietTimer>()> timers = [] { return std::make_unique<SystemQuietTimer>(); };
    // The box store folder of the background run: the application-support directory unless set.
    QString boxDirectory;
    // Fills the background graph's session with the stored profiles (loadStoredProfiles unless set).
    std::function<QCoro::Task<>(ProfileSession&)> loadProfiles;
    // The gallery the background run uses, told to skip its own permission check.
    MediaGallery* gallery = nullptr;
};

// The object that serves gallery backup in both isolates. In the UI isolate it gives
// BackupService the cross-isolate lock and renews the host's background service over the
// foreground channel; in the background isolate (started by the host at backgroundEntryHandle())
// it answers the host's calls on the background channel, each under the lock, and runs passes
// over its own service graph.
//
// The lock is the name "tessaryLock" in the process-wide isolate name registry: whoever registered
// its port there holds it. A waiter sends its own port to the holder, which answers false while it
// holds the lock and true as it releases it; the waiter asks again every lock window, and a holder
// that gives no answer within a window is taken for gone and loses the name.
//
// Each isolate has its own instance; an instance belongs to the thread that made it.
class BackgroundBackupService {
public:
    static inline const QString foregroundChannelName = QStringLiteral("tessary/foregroundChannel");
    static inline const QString backgroundChannelName = QStringLiteral("tessary/backgroundChannel");
    static inline const QString lockName = QStringLiteral("tessaryLock");
    static constexpr std::chrono::milliseconds lockWindow{3000};
    // How long a background call waits for the lock on iOS before it gives up.
    static constexpr std::chrono::milliseconds iosLockLimit{5000};

    using Options = BackgroundBackupOptions;

    // notificationTitle: what the host's notification says while it works. entryHandle: the
    // handle by which the host starts the background entry point; without one the service
    // cannot be enabled.
    BackgroundBackupService(QString notificationTitle, std::optional<qint64> entryHandle, Options options = {});
    ~BackgroundBackupService();

    // The raw callback handle of the background entry point, which the host starts an isolate at;
    // the isolate's instance is built with the options (a test host's folders and profiles).
    static qint64 backgroundEntryHandle(Options options = {});

    // The foreground channel. Failures count as "no": the host may be missing or old.
    // Whether the host's background service is enabled; false on any failure.
    QCoro::Task<bool> isForegroundServiceEnabled();
    // Asks the host to enable the service; whether it did, false on any failure.
    QCoro::Task<bool> enableBackgroundService(bool immediate = false);
    // Renews an enabled service and never enables a disabled one; completes with whether it runs.
    QCoro::Task<bool> setForegroundServiceEnabled();

    // The lock.
    // True once this isolate holds the lock; false when releaseLock() ended the wait.
    QCoro::Task<bool> acquireLock();
    // Waits until the holder answers that it released the lock, or is found gone (its name is
    // then removed), or the attempt of `token` ends.
    QCoro::Task<> waitForLockHolder(qint64 token);
    // Ends any attempt; when holding the lock, frees the name and tells the waiter.
    void releaseLock();
    bool holdsLock() const { return holdsLock_; }

    // The background isolate.
    // Answers the host's calls on the background channel and announces "initialized".
    void attach();
    bool isAttached() const { return attached_; }
    // One call of the host: "backgroundProcessing" and "onAssetsChanged" run a background run
    // under the lock, "systemStop" stops later passes; each ends with this isolate's boxes closed
    // and the lock free.
    QCoro::Task<bool> handleCall(QString method, QVariant arguments);
    QCoro::Task<bool> run();
    QCoro::Task<bool> runPass();
    QCoro::Task<bool> clearErrorNotifications();
    bool stopRequested() const { return stopRequested_; }
    // Builds this isolate's own services (settings, directories, transfers, folder sync) and
    // returns its transfer manager.
    QCoro::Task<TransferManager*> buildBackgroundServiceGraph();
    QCoro::Task<bool> loadBackgroundTranslations();

private:
    QCoro::Task<bool> askHost(QString method, QVariant arguments);
    QCoro::Task<bool> acquireLockForCall();
    void onLockPortMessage(const QVariant& message);
    void setUpBoxStore();
    void closeAllBoxes();
    QCoro::Task<bool> handleRun();

    MethodChannel foreground_{foregroundChannelName};
    MethodChannel background_{backgroundChannelName};
    QString notificationTitle_;
    std::optional<qint64> entryHandle_;
    Options options_;

    bool attached_ = false;
    bool stopRequested_ = false;
    qint64 attemptToken_ = 0;
    bool holdsLock_ = false;
    std::optional<SendPort> waiterPort_;
    std::unique_ptr<ReceivePort> lockPort_;
    // The reply port of the wait in progress, closed by releaseLock to end it at once.
    std::shared_ptr<ReceivePort> waitPort_;
    // Completed (set) once the lock is acquired; replaced as it is released.
    bool accessCompleted_ = false;

    // Lives on the isolate's thread: host calls are posted to it.
    std::unique_ptr<QObject> home_;
    // The background isolate's own box store and services.
    std::unique_ptr<BoxStore> boxStore_;
    std::unique_ptr<BackgroundServiceGraph> graph_;
};

} // namespace tessary
