/*
 * Checks a profile's keys against its bucket and carries out the switch to a profile. Validation
 * normalises the endpoint, races one object read against a timer, takes a missing object as
 * success and turns other failures into an AppError on the endpoint field, with a second try when
 * the message names a region. Activation stops the services, saves, derives a missing key and
 * restarts, in that order, and the first failure ends it.
 */
#include "profiles/ProfileService.h"

#include "core/Feedback.h"
#include "core/Utilities.h"
#include "crypto/KeyMaterial.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "profiles/ProfileActivationSteps.h"
#include "storage/AppError.h"
#include "storage/EndpointNormalization.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"
#include "storage/S3BucketOperations.h"
#include "storage/S3ClientFactory.h"
#include "storage/S3Listings.h"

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
    // The order of the two removals matters: "SorviError: Exception: no route" becomes "no route",
    // while "Exception: SorviError: no route" keeps its "SorviError: ".
    return removePrefix(removePrefix(QString::fromUtf8(error.what()), QStringLiteral("SorviError: ")),
                        QStringLiteral("Exception: "));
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
    // One timer serves both as the time limit and as the signal that the read has ended. It is
    // shared with the read's coroutine because that may outlive this function after a timeout and
    // still touches the timer when it ends.
    auto race = std::make_shared<Race>();
    race->wake.setSingleShot(true);
    race->wake.setTimerType(Qt::PreciseTimer); // a coarse timer may fire 5 % early
    race->wake.start(ProfileService::readTestTimeLimitSeconds * 1000);
    [](S3Client client, QString bucket, std::shared_ptr<Race> race) -> QCoro::Task<> {
        try {
            co_await readTestObject(std::move(client), std::move(bucket));
        } catch (...) {
            race->failure = std::current_exception();
        }
        race->finished = true;
        // Restarting with 0 replaces the remaining limit and wakes the waiter from the event loop.
        // The outcome is stored before this, so the waiter finds it complete.
        race->wake.start(0);
    }(std::move(client), std::move(bucket), race);
    if (!race->finished)
        co_await qCoro(&race->wake, &QTimer::timeout);
    // Both wake-ups arrive through the same signal, so the flag tells them apart. A read that
    // ended just as the limit expired still counts as finished.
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
    // Changes the caller's profile in place, which is how the normalised endpoint gets into the
    // validated result.
    normalizeProfileEndpoint(profile);
    const S3Client client = createS3Client(profile);
    try {
        co_await readTestWithinLimit(client, profile.bucketName);
    } catch (const S3ResponseError& error) {
        if (isMissingObject(error))
            co_return;
        throw;
    }
    // Reached when the read ends without an error. Only the missing-object answer above counts as
    // success.
    throw ProfileValidationError(QStringLiteral("S3 read validation failed. Please contact support."));
}

AppError endpointError(const std::exception& failure, const QString& message)
{
    // Two kinds of failure get the format hint in place of their own text: a message starting with
    // "End point" and the InvalidEndpointError type. Anything else, such as a timeout, is shown as
    // it is.
    const bool malformedEndpoint = message.startsWith(QLatin1String("End point"))
        || dynamic_cast<const InvalidEndpointError*>(&failure) != nullptr;
    AppError error;
    error.setFieldError(endpointField, malformedEndpoint ? endpointHint : message);
    return error;
}

// Whether the server names a versioning status; none when it does not implement the question.
QCoro::Task<std::optional<bool>> versioningStatusSaysSupported(S3Client client, QString bucket)
{
    try {
        const std::optional<QString> status = co_await getBucketVersioning(client, bucket);
        // A bucket without a status compares unequal to both names and gives false, a definite
        // answer. The empty result is kept for servers that do not implement the request, and it
        // alone leads to the version listing.
        co_return status == QLatin1String("Enabled") || status == QLatin1String("Suspended");
    } catch (const S3ResponseError& error) {
        if (!isNotImplemented(error))
            throw;
    }
    co_return std::nullopt;
}

// For servers without the status: a version listing they answer.
QCoro::Task<bool> versionListingSucceeds(S3Client client, QString bucket)
{
    auto versions = listObjectVersions(client, bucket, QLatin1String(bucketVersioningTestPrefix), false);
    // The body is empty because advancing the iterator is what awaits the listing. An empty
    // listing also succeeds, and a failure leaves as an exception that supportsVersioning turns
    // into false.
    for (auto it = co_await versions.begin(); it != versions.end(); co_await ++it) {
    }
    co_return true;
}

} // namespace

QCoro::Task<StorageProfile> ProfileService::validateProfileCredentials(StorageProfile profile, bool isRetry)
{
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
    static const QRegularExpression expectedRegion(QStringLiteral("expecting '([a-zA-Z0-9-]+)'"));
    // The search uses the failure's own message, not the field error, which may hold the hint
    // instead. "expecting 'eu-west-1'" gives the region eu-west-1, and the call below passes true,
    // so a second refusal is final and the bucket is tested at most twice.
    const QRegularExpressionMatch match = expectedRegion.match(message);
    if (!match.hasMatch())
        throw *failed;
    profile.region = match.captured(1);
    instanceLogger().info(QStringLiteral("Detected region: ") + *profile.region);
    co_return co_await validateProfileCredentials(std::move(profile), true);
}

QCoro::Task<bool> ProfileService::supportsVersioning(StorageProfile profile)
{
    try {
        // Inside the try so that a failure to build the client also gives false.
        const S3Client client = createS3Client(profile);
        const std::optional<bool> supported = co_await versioningStatusSaysSupported(client, profile.bucketName);
        if (supported)
            co_return *supported;
        co_return co_await versionListingSucceeds(client, profile.bucketName);
    } catch (const std::exception& failure) {
        instanceLogger().info(QStringLiteral("Versioning support check results: ") + QString::fromUtf8(failure.what()));
    }
    co_return false;
}

QCoro::Task<> ProfileService::ensureDerivedKey(ProfileSession& session)
{
    // Works on the profile that readActiveCredentials returns, not on the session's copy. Once a
    // derived key is saved the check below returns early, so repeated calls do not derive again.
    std::optional<StorageProfile> profile = co_await readActiveCredentials();
    if (!profile || !profile->encryptionKey || profile->hasDerivedKey())
        co_return;
    profile->rcloneDerivedKey = deriveRcloneKeyFromMasterKey(profile->encryptionKey->bytes());
    co_await saveAndActivateProfile(session, std::move(*profile));
}

QCoro::Task<> ProfileService::stopProfileServices(ProfileActivationSteps& steps)
{
    if (Platform::runsMediaBackup())
        steps.stopBackup();
    // The awaited steps come first: if one throws, the entry cache and the browser's listing are
    // still untouched.
    co_await steps.cancelSyncWatchers();
    co_await steps.flushTransferSaves();
    steps.clearEntryCache();
    steps.clearBrowserState();
}

QCoro::Task<> ProfileService::activateProfile(ProfileActivationSteps& steps, StorageProfile profile)
{
    // The steps are held by reference across every await below, so the caller must keep them alive
    // until the task ends.
    co_await stopProfileServices(steps);
    if (profile.managedUserId)
        co_await steps.initAccountService();
    co_await saveAndActivateProfile(steps.session(), std::move(profile));
    co_await ensureDerivedKey(steps.session());
    // The queues belong to a profile, so they load only after the new one has been saved as
    // active.
    steps.startQueueLoads();
    steps.scheduleBackupOnResume();
    co_await steps.startSyncWatchers();
    steps.restartSyncForProfile();
    steps.navigate(QStringLiteral("/"));
}

QCoro::Task<> ProfileService::setUpCorsForActiveProfile()
{
    // Outside the try, so a missing active profile propagates and is not shown as a snack message.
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
