#include "backup/BackgroundBackupService.h"

#include "backup/BackupBoxes.h"
#include "backup/HiveUploadedAssets.h"
#include "backup/background_service/BackgroundIsolate.h"
#include "backup/background_service/BackgroundServiceGraph.h"
#include "backup/background_service/IsolateNameRegistry.h"
#include "core/AppRootTranslations.h"
#include "core/CrashReporter.h"
#include "platform/BoxStore.h"
#include "platform/Logger.h"
#include "platform/MediaGallery.h"
#include "platform/Platform.h"
#include "storage/ProfileBox.h"
#include "storage/StorageProfile.h"

#include <QObject>
#include <QStandardPaths>
#include <atomic>
#include <chrono>
#include <cstdio>

namespace tessary {

namespace {

const QString backgroundProcessing = QStringLiteral("backgroundProcessing");
const QString onAssetsChanged = QStringLiteral("onAssetsChanged");
const QString systemStop = QStringLiteral("systemStop");

void print(const QString& line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// A reading of the monotonic clock, never 0 and never the previous one.
qint64 freshToken()
{
    static std::atomic<qint64> last{0};
    qint64 token = std::chrono::steady_clock::now().time_since_epoch().count();
    qint64 previous = last.load();
    do {
        if (token <= previous)
            token = previous + 1;
    } while (!last.compare_exchange_weak(previous, token));
    return token;
}

// The background isolate's entry point: its own instance, answering the host's calls until the
// isolate ends.
void nativeEntry(const BackgroundBackupService::Options& options)
{
    auto service = std::make_shared<BackgroundBackupService>(QString(), std::nullopt, options);
    service->attach();
    BackgroundIsolate::keepUntilStop(std::move(service));
}

} // namespace

BackgroundBackupService::BackgroundBackupService(QString notificationTitle, std::optional<qint64> entryHandle,
                                                 Options options)
    : notificationTitle_(std::move(notificationTitle)), entryHandle_(entryHandle), options_(std::move(options))
{
}

// Ports close with their objects; a lock still held keeps its name, as when an isolate dies, and
// the next waiter takes it once the holder gives no answer.
BackgroundBackupService::~BackgroundBackupService()
{
    if (attached_)
        background_.setMethodCallHandler({});
    // The graph goes while this isolate's store is still the thread's, so nothing of it can
    // reach the UI thread's store.
    graph_.reset();
    if (boxStore_) {
        boxStore_->closeAll();
        BoxStore::setThreadInstance(nullptr);
    }
}

qint64 BackgroundBackupService::backgroundEntryHandle(Options options)
{
    return IsolateEntryPoints::callbackHandle([options = std::move(options)] { nativeEntry(options); });
}

QCoro::Task<bool> BackgroundBackupService::isForegroundServiceEnabled()
{
    co_return co_await askHost(QStringLiteral("isEnabled"), {});
}

QCoro::Task<bool> BackgroundBackupService::enableBackgroundService(bool immediate)
{
    if (!entryHandle_) {
        Logger(QStringLiteral("Backup")).warning(QStringLiteral("The background service has no entry point to start"));
        co_return false;
    }
    QVariantList arguments;
    arguments << *entryHandle_ << notificationTitle_ << immediate;
    co_return co_await askHost(QStringLiteral("enable"), arguments);
}

QCoro::Task<bool> BackgroundBackupService::setForegroundServiceEnabled()
{
    if (!co_await isForegroundServiceEnabled())
        co_return false;
    co_return co_await enableBackgroundService(false);
}

QCoro::Task<bool> BackgroundBackupService::askHost(QString method, QVariant arguments)
{
    try {
        const QVariant answer = co_await foreground_.invokeMethod(method, std::move(arguments));
        if (answer.metaType() != QMetaType::fromType<bool>())
            throw MethodChannelError(("The host answered " + method + " with " + answer.toString()).toStdString());
        co_return answer.toBool();
    } catch (const std::exception& error) {
        Logger(QStringLiteral("Backup")).warning("Background service host: " + QString::fromUtf8(error.what()));
        co_return false;
    }
}

// The lock.

QCoro::Task<bool> BackgroundBackupService::acquireLock()
{
    if (holdsLock_) {
        print(QStringLiteral("WARNING: [acquireLock] called more than once"));
        co_return true;
    }
    if (accessCompleted_) {
        print(QStringLiteral("WARNING: [acquireLock] _hasAccessCompleter is completed"));
        accessCompleted_ = false;
    }
    const qint64 token = freshToken();
    attemptToken_ = token;
    lockPort_ = std::make_unique<ReceivePort>(lockName);
    while (!IsolateNameRegistry::registerPortWithName(lockPort_->sendPort(), lockName)) {
        try {
            co_await waitForLockHolder(token);
        } catch (const std::exception&) {
            co_return false;
        }
        if (attemptToken_ != token)
            co_return false; // releaseLock ended the attempt
    }
    holdsLock_ = true;
    lockPort_->listen([this](const QVariant& message) { onLockPortMessage(message); });
    accessCompleted_ = true;
    co_return true;
}

// A waiter's port: it is told "still held" now and true on release.
void BackgroundBackupService::onLockPortMessage(const QVariant& message)
{
    if (!message.canConvert<SendPort>())
        return;
    waiterPort_ = message.value<SendPort>();
    waiterPort_->send(false);
}

QCoro::Task<> BackgroundBackupService::waitForLockHolder(qint64 token)
{
    const std::optional<SendPort> holder = IsolateNameRegistry::lookupPortByName(lockName);
    if (!holder)
        co_return; // freed meanwhile: the caller registers again at once
    auto reply = std::make_shared<ReceivePort>();
    waitPort_ = reply;
    const std::unique_ptr<QuietTimer> timer = options_.timers();
    while (attemptToken_ == token) {
        holder->send(QVariant::fromValue(reply->sendPort()));
        const std::optional<QVariant> answer = co_await reply->next(lockWindow, *timer);
        if (attemptToken_ != token)
            break;
        if (!answer) {
            // No answer within a window: the holder is gone.
            IsolateNameRegistry::removePortNameMapping(lockName, holder);
            break;
        }
        if (answer->toBool())
            break; // released
        const std::optional<QVariant> next = co_await reply->next(lockWindow, *timer);
        if (next && next->toBool())
            break;
    }
    reply->close();
    if (waitPort_ == reply)
        waitPort_.reset();
}

void BackgroundBackupService::releaseLock()
{
    attemptToken_ = 0;
    // A wait in progress ends now rather than after its window. The copy keeps the port alive
    // while the wait it wakes lets go of it.
    if (const std::shared_ptr<ReceivePort> wait = waitPort_)
        wait->close();
    if (holdsLock_) {
        accessCompleted_ = false;
        // Only this isolate's own name: a waiter that took this holder for gone may have
        // handed the name on already.
        IsolateNameRegistry::removePortNameMapping(lockName, lockPort_->sendPort());
        if (waiterPort_) {
            waiterPort_->send(true);
            waiterPort_.reset();
        }
        holdsLock_ = false;
    }
    if (lockPort_) {
        lockPort_->close();
        lockPort_.reset();
    }
}

// The background isolate.

void BackgroundBackupService::attach()
{
    boxStore_ = std::make_unique<BoxStore>();
    BoxStore::setThreadInstance(boxStore_.get());
    home_ = std::make_unique<QObject>();
    // The host may call from any thread; each call runs on this isolate's loop and the answer
    // comes back through a port.
    background_.setMethodCallHandler([this, home = home_.get()](QString method, QVariant arguments) -> QCoro::Task<QVariant> {
        ReceivePort reply;
        const SendPort answer = reply.sendPort();
        QMetaObject::invokeMethod(
            home,
            [this, method, arguments, answer] {
                startReported(QStringLiteral("A call of the background host"),
                              [](BackgroundBackupService& service, QString method, QVariant arguments,
                                 SendPort answer) -> QCoro::Task<> {
                                  const bool result = co_await service.handleCall(std::move(method), std::move(arguments));
                                  answer.send(result);
                              }(*this, method, arguments, answer));
            },
            Qt::QueuedConnection);
        const std::optional<QVariant> result = co_await reply.next();
        co_return result.value_or(QVariant(false));
    });
    attached_ = true;
    startReported(QStringLiteral("Announcing the background isolate"),
                  [](const MethodChannel& channel) -> QCoro::Task<> {
                      co_await channel.invokeMethod(QStringLiteral("initialized"));
                  }(background_));
}

QCoro::Task<bool> BackgroundBackupService::handleCall(QString method, QVariant arguments)
{
    Q_UNUSED(arguments);
    if (method == backgroundProcessing || method == onAssetsChanged) {
        bool answer = false;
        try {
            answer = co_await handleRun();
        } catch (const std::exception& error) {
            print(QString::fromUtf8(error.what()));
            answer = false;
        }
        closeAllBoxes();
        releaseLock();
        co_return answer;
    }
    if (method == systemStop) {
        stopRequested_ = true;
        co_return true;
    }
    print("Unknown method " + method);
    co_return false;
}

QCoro::Task<bool> BackgroundBackupService::handleRun()
{
    startReported(QStringLiteral("Clearing the backup's error notifications"),
                  [](BackgroundBackupService& service) -> QCoro::Task<> {
                      co_await service.clearErrorNotifications();
                  }(*this));
    if (!co_await acquireLockForCall()) {
        print(QStringLiteral("[_callHandler] could not acquire lock, exiting"));
        co_return false;
    }
    if (!co_await loadBackgroundTranslations())
        print(QStringLiteral("[_callHandler] could not load translations"));
    co_return co_await run();
}

// On iOS the system ends a background call soon: the wait gives up after a few seconds, ending
// the attempt as releaseLock does.
QCoro::Task<bool> BackgroundBackupService::acquireLockForCall()
{
    if (!Platform::limitsBackgroundLockWait())
        co_return co_await acquireLock();
    const std::unique_ptr<QuietTimer> limit = options_.timers();
    limit->schedule(iosLockLimit.count(), [this] {
        if (!holdsLock_)
            releaseLock();
    });
    const bool acquired = co_await acquireLock();
    limit->cancel();
    co_return acquired;
}

QCoro::Task<bool> BackgroundBackupService::clearErrorNotifications()
{
    if (!attached_)
        co_return false;
    try {
        const QVariant answer = co_await background_.invokeMethod(QStringLiteral("clearErrorNotifications"));
        co_return answer.toBool();
    } catch (const std::exception&) {
        print(QStringLiteral("[_clearErrorNotifications] failed to communicate with plugin"));
        co_return false;
    }
}

void BackgroundBackupService::setUpBoxStore()
{
    if (!boxStore_) {
        boxStore_ = std::make_unique<BoxStore>();
        BoxStore::setThreadInstance(boxStore_.get());
    }
    try {
        const QString directory = options_.boxDirectory.isEmpty()
                                      ? QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                      : options_.boxDirectory;
        boxStore_->init(directory);
    } catch (const std::exception&) {
        return; // without its folder the store registers nothing; opening the boxes fails below
    }
    try {
        boxStore_->registerAdapter<HiveUploadedAssets>(HiveUploadedAssets::typeId,
                                                       std::make_unique<HiveUploadedAssetsAdapter>());
    } catch (const std::exception&) {
        // Registered already by an earlier run of this isolate.
    }
}

void BackgroundBackupService::closeAllBoxes()
{
    if (boxStore_)
        boxStore_->closeAll();
}

QCoro::Task<TransferManager*> BackgroundBackupService::buildBackgroundServiceGraph()
{
    graph_.reset(); // the previous run's graph gives the thread's globals back first
    graph_ = co_await BackgroundServiceGraph::build(options_.loadProfiles);
    co_return &graph_->transferManager();
}

QCoro::Task<bool> BackgroundBackupService::loadBackgroundTranslations()
{
    AppRootTranslations translations;
    try {
        co_await translations.load(AppRootTranslations::fallbackLocale);
    } catch (const std::exception& error) {
        print(QString::fromUtf8(error.what()));
    }
    co_return translations.isLoaded();
}

QCoro::Task<bool> BackgroundBackupService::run()
{
    setUpBoxStore();
    co_await buildBackgroundServiceGraph();
    const std::optional<StorageProfile> profile = graph_->session().activeProfile();
    if (!profile)
        throw NoActiveProfileError();
    Box& info = openProfileBox(backupBoxes::infoBox, *profile);
    openProfileBox(backupBoxes::uploadedAssetsBox, *profile);
    if (options_.gallery)
        options_.gallery->setIgnorePhotoPermissionCheck();

    for (;;) {
        if (co_await runPass()) {
            info.remove(backupBoxes::failedSinceKey);
        } else {
            const std::optional<QVariant> failedSince = info.get(backupBoxes::failedSinceKey);
            if (!failedSince || failedSince->isNull())
                break;
        }
        if (!(Platform::reportsGalleryChanges() && attached_))
            co_return true;
        const QVariant changed = co_await background_.invokeMethod(QStringLiteral("hasContentChanged"));
        if (!(changed.metaType() == QMetaType::fromType<bool>() && changed.toBool()))
            co_return true;
    }
    // Only the first failure since the last success answers false.
    info.put(backupBoxes::failedSinceKey, QDateTime::currentDateTime());
    co_return false;
}

QCoro::Task<bool> BackgroundBackupService::runPass()
{
    if (stopRequested_)
        co_return false;
    throw std::runtime_error(
        "Implement asset canidates, check front-end backup functions e.g. startBackupProcess / getBackupInfo");
}

} // namespace tessary
