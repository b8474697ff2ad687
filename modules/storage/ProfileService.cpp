/*
 * Checks a storage profile against its bucket and switches the app from one profile to another.
 * Validation reads a test object under a time limit and, when the error names an expected region,
 * tries once more with it. Activation drives ProfileActivationSteps in a fixed order: the old
 * profile's work is stopped and saved, the new profile is stored, and only then do queue loads and
 * sync begin. Loads and sync run on their own and meet through a shared QueueLoads object, so
 * activation waits for neither.
 */
#include "storage/ProfileService.h"

#include "account/AccountService.h"
#include "backup/BackupService.h"
#include "browser/DriveState.h"
#include "browser/EntryCache.h"
#include "core/AppRoot.h"
#include "core/AppRootScope.h"
#include "core/AppRunnerSeams.h"
#include "core/AppSettings.h"
#include "core/CrashReporter.h"
#include "core/Feedback.h"
#include "core/Services.h"
#include "crypto/KeyMaterial.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "storage/AppError.h"
#include "storage/EndpointNormalization.h"
#include "storage/ProfileStore.h"
#include "storage/S3BucketOperations.h"
#include "storage/S3ClientFactory.h"
#include "storage/S3Listings.h"
#include "sync/SyncRunner.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/TransferManager.h"

#include <QCoro/QCoroSignal>
#include <QRegularExpression>
#include <QTimer>
#include <memory>
#include <stdexcept>

namespace tessary {

namespace {

// A validation outcome with the system's own text (no kind prefix in front of it).
class ProfileValidationError : public std::runtime_error {
public:
    explicit ProfileValidationError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

const QString endpointField = QStringLiteral("endpoint");
const QString endpointHint = QStringLiteral(
    "Invalid endpoint. Format: 's3.eu-central-1.amazonaws.com' or 'https://192.168.1.10:9000'");

// The failure's own message: the text form without its leading "SorviError: " and then
// "Exception: ".
QString failureMessage(const std::exception& error)
{
    QString text = QString::fromUtf8(error.what());
    // Each prefix is removed at most once and in this order: "SorviError: Exception: x" becomes
    // "x", but "Exception: SorviError: x" keeps its "SorviError: ".
    for (const QLatin1String prefix : {QLatin1String("SorviError: "), QLatin1String("Exception: ")}) {
        if (text.startsWith(prefix))
            text = text.mid(prefix.size());
    }
    return text;
}

bool isMissingObject(const S3ResponseError& error)
{
    return error.code() == QLatin1String("NoSuchKey") || error.message().contains(QLatin1String("object not found"));
}

// Reads the bucket's read-test object; the whole request has the time limit. A request that
// outlives the limit is left to end on its own: nothing waits for it any more.
QCoro::Task<> readTestWithinLimit(S3Client client, QString bucket)
{
    struct Race {
        QTimer wake;
        bool finished = false;
        std::exception_ptr failure;
    };
    // Shared with the read started below: after a timeout this coroutine is gone, yet the read
    // still writes its outcome here.
    auto race = std::make_shared<Race>();
    race->wake.setSingleShot(true);
    race->wake.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    race->wake.start(ProfileService::readTestTimeLimitSeconds * 1000);
    // The lambda captures nothing on purpose: its parameters are kept in the coroutine's own
    // frame, whereas captures would die with the temporary lambda while the read is still
    // suspended.
    [](S3Client client, QString bucket, std::shared_ptr<Race> race) -> QCoro::Task<> {
        try {
            co_await readTestObject(std::move(client), std::move(bucket));
        } catch (...) {
            race->failure = std::current_exception();
        }
        race->finished = true;
        // Restarting the single-shot timer with 0 replaces the running limit and wakes the waiter
        // from the event loop, so one signal serves both outcomes.
        race->wake.start(0);
    }(std::move(client), std::move(bucket), race);
    if (!race->finished)
        co_await qCoro(&race->wake, &QTimer::timeout);
    // The timer fires for the limit and for the end of the read alike; the flag tells which it
    // was.
    if (!race->finished) {
        throw ProfileValidationError(QStringLiteral("Requested timed out after ")
                                     + QString::number(ProfileService::readTestTimeLimitSeconds) + u's');
    }
    if (race->failure)
        std::rethrow_exception(race->failure);
}

// Steps 1 to 3 of the validation: completes when the key pair reaches the bucket.
QCoro::Task<> testBucketAccess(StorageProfile& profile)
{
    // Works on the caller's profile, so the returned profile and the retry both carry the
    // normalised endpoint.
    normalizeProfileEndpoint(profile);
    const S3Client client = createS3Client(profile);
    try {
        co_await readTestWithinLimit(client, profile.bucketName);
    } catch (const S3ResponseError& error) {
        // The missing-object reply is the one outcome that passes. A read that completes without
        // an error falls through to the throw at the end, and other S3 errors go on to the caller.
        if (isMissingObject(error))
            co_return;
        throw;
    }
    throw ProfileValidationError(QStringLiteral("S3 read validation failed. Please contact support."));
}

AppError endpointError(const std::exception& failure, const QString& message)
{
    // A malformed endpoint is recognised by its type or by how its text begins, and the format
    // hint then replaces the message. Other failures, such as a timeout, appear under the same
    // field with their own text.
    const bool malformedEndpoint = message.startsWith(QLatin1String("End point"))
        || dynamic_cast<const InvalidEndpointError*>(&failure) != nullptr;
    AppError error;
    error.setFieldError(endpointField, malformedEndpoint ? endpointHint : message);
    return error;
}

} // namespace

ProfileActivationSteps::ProfileActivationSteps(Services& services, AppStateScope& scope, AppRoot& root,
                                               std::function<void(const QString&)> navigate)
    : services_(&services), scope_(&scope), root_(&root), navigate_(std::move(navigate))
{
}

ProfileActivationSteps::~ProfileActivationSteps() = default;

AppSettings& ProfileActivationSteps::appSettings()
{
    return services_->get<AppSettings>();
}

void ProfileActivationSteps::stopBackup()
{
    BackupService& backup = scope_->backupService();
    backup.cancel();
    backup.resetState();
}

QCoro::Task<> ProfileActivationSteps::cancelSyncWatchers()
{
    co_await services_->get<SyncRunner>().cancelWatchers();
}

void ProfileActivationSteps::clearEntryCache()
{
    services_->get<EntryCache>().clear();
}

QCoro::Task<> ProfileActivationSteps::flushTransferSaves()
{
    co_await services_->get<TransferManager>().flushPendingSaves();
}

void ProfileActivationSteps::clearBrowserState()
{
    services_->get<DriveState>().clearForProfileChange();
}

QCoro::Task<> ProfileActivationSteps::initAccountService()
{
    // The qualification is needed: the bare name would find this member and call itself.
    co_await tessary::initAccountService();
}

// The queue loads of one activation: the sync waits for them to end.
struct ProfileActivationSteps::QueueLoads {
    QTimer ended;
    bool finished = false;
    bool allLoaded = true;
};

namespace {

QCoro::Task<> loadQueues(TransferManager& transfers, OfflineFilesStore& offline,
                         std::shared_ptr<ProfileActivationSteps::QueueLoads> loads);

} // namespace

void ProfileActivationSteps::startQueueLoads()
{
    // A new object for each activation. A sync still waiting from an earlier one holds its own
    // reference and is not affected by this replacement.
    loads_ = std::make_shared<QueueLoads>();
    loads_->ended.setSingleShot(true);
    startReported(QStringLiteral("Loading the profile's queues"),
                  loadQueues(services_->get<TransferManager>(), services_->get<OfflineFilesStore>(), loads_));
}

void ProfileActivationSteps::scheduleBackupOnResume()
{
    root_->scheduleBackupOnResume();
}

QCoro::Task<> ProfileActivationSteps::startSyncWatchers()
{
    co_await services_->get<SyncRunner>().startWatchers();
}

void ProfileActivationSteps::restartSyncForProfile()
{
    startReported(QStringLiteral("Folder sync"),
                  [](SyncRunner& syncRunner, std::shared_ptr<QueueLoads> loads) -> QCoro::Task<> {
                      // With no loads started, both checks are passed over and the sync begins at
                      // once. With loads already finished there is no wait, as their timer may
                      // have fired before.
                      if (loads && !loads->finished)
                          co_await qCoro(&loads->ended, &QTimer::timeout);
                      if (loads && !loads->allLoaded) {
                          instanceLogger().warning(QStringLiteral(
                              "Folder sync not started: the stored transfer queues could not be loaded"));
                          co_return;
                      }
                      // Qualified so that the free function is called and not the member of the
                      // same name.
                      co_await tessary::restartSyncForProfile(syncRunner);
                  }(services_->get<SyncRunner>(), loads_));
}

namespace {

QCoro::Task<> loadQueues(TransferManager& transfers, OfflineFilesStore& offline,
                         std::shared_ptr<ProfileActivationSteps::QueueLoads> loads)
{
    // A failed load is logged and remembered but does not keep the next one from running. The
    // captures by reference hold because each call is awaited while this frame is alive.
    const auto load = [&](const QString& name, QCoro::Task<> task) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const std::exception& error) {
            loads->allLoaded = false;
            instanceLogger().warning(name + QStringLiteral(" failed: ") + QString::fromUtf8(error.what()));
        }
    };
    co_await load(QStringLiteral("TransferManager.loadTransfers"), transfers.loadTransfers());
    co_await load(QStringLiteral("TransferManager.loadWaitingQueue"), transfers.loadWaitingQueue());
    co_await load(QStringLiteral("OfflineFilesStore.loadOfflineIds"), offline.loadOfflineIds());
    // The flag is set before the timer starts: a sync arriving later sees it and skips the wait,
    // and one already waiting is woken by the timeout.
    loads->finished = true;
    loads->ended.start(0);
}

} // namespace

void ProfileActivationSteps::navigate(const QString& location)
{
    if (navigate_)
        navigate_(location);
}

QCoro::Task<StorageProfile> ProfileService::validateProfileCredentials(StorageProfile profile, bool isRetry)
{
    // The failure is kept in variables because a coroutine may not await inside a catch block, and
    // the retry below has to.
    std::optional<AppError> failed;
    QString message;
    try {
        co_await testBucketAccess(profile);
        co_return profile;
    } catch (const std::exception& failure) {
        message = failureMessage(failure);
        failed = endpointError(failure, message);
    }
    instanceLogger().warning(QStringLiteral("Login: ") + message);
    if (isRetry)
        throw *failed;
    // A message containing "expecting 'eu-west-1'" gives the region eu-west-1; without such a part
    // the first failure is thrown.
    static const QRegularExpression expectedRegion(QStringLiteral("expecting '([a-zA-Z0-9-]+)'"));
    const QRegularExpressionMatch match = expectedRegion.match(message);
    if (!match.hasMatch())
        throw *failed;
    profile.region = match.captured(1);
    instanceLogger().info(QStringLiteral("Detected region: ") + *profile.region);
    // Passing true ends the recursion: a second failure is thrown even if it names yet another
    // region.
    co_return co_await validateProfileCredentials(std::move(profile), true);
}

QCoro::Task<bool> ProfileService::supportsVersioning(StorageProfile profile)
{
    try {
        const S3Client client = createS3Client(profile);
        auto versions = listObjectVersions(client, profile.bucketName,
                                           QLatin1String(bucketVersioningTestPrefix), false);
        // The entries themselves do not matter. Walking the listing to its end brings out any
        // error a page raises, and an empty listing counts as support.
        for (auto it = co_await versions.begin(); it != versions.end(); co_await ++it) {
        }
        co_return true;
    } catch (const std::exception& failure) {
        instanceLogger().info(QStringLiteral("Versioning support check results: ") + QString::fromUtf8(failure.what()));
    }
    co_return false;
}

QCoro::Task<> ProfileService::ensureDerivedKey(AppSettings& appSettings)
{
    // Works on the stored active credentials and not on a profile passed in, so the profile must
    // have been saved before this call. Once a derived key exists it returns without saving again.
    std::optional<StorageProfile> profile = co_await readActiveCredentials();
    if (!profile || !profile->encryptionKey || profile->hasDerivedKey())
        co_return;
    profile->rcloneDerivedKey = deriveRcloneKeyFromMasterKey(*profile->encryptionKey);
    co_await saveAndActivateProfile(appSettings, std::move(*profile));
}

QCoro::Task<> ProfileService::stopProfileServices(ProfileActivationSteps& steps)
{
    if (Platform::isMobile())
        steps.stopBackup();
    co_await steps.cancelSyncWatchers();
    co_await steps.flushTransferSaves();
    steps.clearEntryCache();
    steps.clearBrowserState();
}

QCoro::Task<> ProfileService::activateProfile(ProfileActivationSteps& steps, StorageProfile profile)
{
    // Comes before the new profile is saved, because pending transfer saves belong to the profile
    // that is still active.
    co_await stopProfileServices(steps);
    // Tested before the save, which moves the profile away.
    if (profile.managedUserId)
        co_await steps.initAccountService();
    co_await saveAndActivateProfile(steps.appSettings(), std::move(profile));
    co_await ensureDerivedKey(steps.appSettings());
    // Must come before restartSyncForProfile, which picks up the loads created here; in the other
    // order the sync would not wait for them.
    steps.startQueueLoads();
    steps.scheduleBackupOnResume();
    co_await steps.startSyncWatchers();
    steps.restartSyncForProfile();
    steps.navigate(QStringLiteral("/"));
}

QCoro::Task<> ProfileService::setUpCorsForActiveProfile()
{
    // Outside the try block, so a failure to get the active profile reaches the caller and not the
    // snack message.
    const StorageProfile profile = requireActiveProfile();
    try {
        co_await putBucketCors(createS3Client(profile), profile.bucketName);
    } catch (const SorviError& error) {
        showSnackMessage(QStringLiteral("Failed: ") + error.message());
        co_return;
    }
    const QString done = QStringLiteral("CORS set up successfully");
    instanceLogger().info(done);
    showSnackMessage(done);
}

} // namespace tessary
