/*
 * Holds the texts typed for an S3 connection, checks them and runs two coroutines over them: one
 * connects a bucket, the other lists the buckets of a key pair. Connecting goes from validate
 * through the key pair test and a time-limited versioning test to activation. Messages that come
 * back for single fields pass through validate again, so they appear the same way as its own.
 * Listing needs neither a bucket name nor the terms and answers with a signal. Both flows watch
 * the form through a QPointer, since it can be destroyed while they wait.
 */
#include "profiles/ConnectS3Form.h"

#include "core/AboutPage.h"
#include "core/CrashReporter.h"
#include "core/FeatureUsageReporter.h"
#include "core/Feedback.h"
#include "core/Translate.h"
#include "platform/Logger.h"
#include "profiles/ProfileService.h"
#include "storage/AppError.h"
#include "storage/EndpointNormalization.h"
#include "storage/S3ClientFactory.h"
#include "storage/S3Listings.h"

#include <QCoroFuture>
#include <QPointer>
#include <QPromise>
#include <QRegularExpression>
#include <QTimer>

namespace tessary {

namespace {

// These names are the keys of values_ and shown_ and must equal the field names in an AppError's
// errors; validate looks up messages for these names only.
const QStringList textFields{QStringLiteral("keyId"), QStringLiteral("applicationKey"),
                             QStringLiteral("bucketName"), QStringLiteral("endpoint")};
const QString termsField = QStringLiteral("terms");

QString withoutWhiteSpace(const QString& text)
{
    // Compiled once and shared by later calls. White space inside the text goes too, not just at
    // the ends: " AK 12" becomes "AK12".
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
    return QString(text).remove(whiteSpace);
}

// The versioning test's result, or nothing when it did not answer within the limit. The test
// itself runs on (it never fails) and its late answer is dropped.
QCoro::Task<std::optional<bool>> versioningWithin(StorageProfile profile, int limitMs)
{
    // Shared by the timer and the test, so it lives until the slower one is done. The first to
    // call decide wins: with a limit of 5000 ms and an answer after 6000 ms, the timer has already
    // stored "nothing" and the answer changes nothing.
    struct Race {
        QPromise<void> promise;
        std::optional<bool> result;
        bool decided = false;
        void decide(std::optional<bool> value)
        {
            if (decided)
                return;
            decided = true;
            // Stored before the promise finishes, because finishing resumes the waiting coroutine,
            // which reads it.
            result = value;
            promise.finish();
        }
    };
    auto race = std::make_shared<Race>();
    race->promise.start();
    const QFuture<void> decided = race->promise.future();
    QTimer::singleShot(limitMs, [race] { race->decide(std::nullopt); });
    // The lambda captures nothing on purpose: parameters are kept in the coroutine's frame, while
    // captures would die with the temporary lambda at the end of this statement, with the test
    // still running.
    [](StorageProfile p, std::shared_ptr<Race> r) -> QCoro::Task<> {
        r->decide(co_await ProfileService::supportsVersioning(std::move(p)));
    }(std::move(profile), race);
    co_await decided;
    co_return race->result;
}

} // namespace

ConnectS3Form::ConnectS3Form(ProfileService& service, ProfileActivationStepsFactory activationSteps,
                             UsageReporter reporter, QObject* parent)
    : QObject(parent), service_(service), activationSteps_(std::move(activationSteps)), reporter_(std::move(reporter))
{
    // busy() combines this form's flag with the service's, so a change in the service has to be
    // announced as a change here.
    connect(&service_, &ProfileService::changed, this, &ConnectS3Form::busyChanged);
}

ConnectS3Form::~ConnectS3Form() = default;

void ConnectS3Form::setValue(const QString& field, const QString& text)
{
    // value() gives an empty text for a missing field as well, so the contains test lets a first,
    // empty value be stored and announced.
    if (values_.value(field) == text && values_.contains(field))
        return;
    values_.insert(field, text);
    Q_EMIT valuesChanged();
    clearError(field);
}

void ConnectS3Form::setTermsAccepted(bool accepted)
{
    if (termsAccepted_ == accepted)
        return;
    termsAccepted_ = accepted;
    Q_EMIT valuesChanged();
    clearError(termsField);
}

// A message stays under a field only until the user changes it: a message about text already
// replaced reads as if the new text were wrong too.
void ConnectS3Form::clearError(const QString& field)
{
    // Removed here as well as from shown_, or the next validate would put the old message back.
    formErrors_.removeIf([&field](const QPair<QString, QString>& error) { return error.first == field; });
    if (shown_.remove(field) > 0)
        Q_EMIT errorsChanged();
}

bool ConnectS3Form::busy() const
{
    return submitting_ || service_.busy();
}

void ConnectS3Form::setSubmitting(bool submitting)
{
    submitting_ = submitting;
    Q_EMIT busyChanged();
}

StorageProfile ConnectS3Form::buildProfileFromForm() const
{
    // The fields themselves keep what was typed. Only bucket and endpoint lose their case, "My
    // Bucket" giving "mybucket"; the key pair is case-sensitive and keeps it.
    StorageProfile profile;
    profile.keyId = withoutWhiteSpace(keyId());
    profile.applicationKey = withoutWhiteSpace(applicationKey());
    profile.bucketName = withoutWhiteSpace(bucketName()).toLower();
    profile.endpoint = withoutWhiteSpace(endpoint()).toLower();
    profile.softDeleteEnabled = false;
    return profile;
}

bool ConnectS3Form::validate()
{
    // Built anew on each call, so messages that no longer apply disappear. An empty field gets
    // only the empty-field message, even when formErrors_ has one for it; of several messages for
    // one field the last wins.
    QVariantMap shown;
    for (const QString& field : textFields) {
        if (values_.value(field).isEmpty()) {
            shown.insert(field, translationOf(QStringLiteral("field_cannot_be_empty")));
            continue;
        }
        for (const auto& [name, message] : formErrors_)
            if (name == field)
                shown.insert(field, message);
    }
    if (!termsAccepted_)
        shown.insert(termsField, QStringLiteral("This must be checked"));
    shown_ = shown;
    Q_EMIT errorsChanged();
    return shown_.isEmpty();
}

void ConnectS3Form::submit()
{
    // Keeps a second press, or a press during an account form, from starting another flow.
    // submitS3Login does not make this check itself.
    if (busy())
        return;
    startReported(QStringLiteral("Connecting the bucket"), submitS3Login());
}

void ConnectS3Form::pickBucket()
{
    startReported(QStringLiteral("Listing the buckets"), pickBucketFromEndpoint());
}

QCoro::Task<StorageProfile> ConnectS3Form::testVersioning(StorageProfile profile)
{
    const std::optional<bool> versioning = co_await versioningWithin(profile, versioningLimitMs_);
    // On a timeout supportVersioning stays unset, as buildProfileFromForm left it, and the
    // connection goes on: a slow answer is not a reason to refuse the bucket.
    if (!versioning) {
        Logger(QStringLiteral("warning"))
            .info(QStringLiteral("Failed to detect versioning support. Go to setting in order to set it manually. Timeout."));
        showErrorToast(QStringLiteral("Failed to detect versioning support. Go to setting in order to set it manually"));
        co_return profile;
    }
    profile.supportVersioning = *versioning;
    instanceLogger().info(QStringLiteral("Versioning support: ") + (*versioning ? QStringLiteral("true") : QStringLiteral("false")));
    co_return profile;
}

QCoro::Task<> ConnectS3Form::submitS3Login()
{
    // Messages of the previous attempt go first; otherwise validate would refuse because of them
    // and the key pair would never be tested again.
    formErrors_.clear();
    if (!validate())
        co_return;
    QPointer<ConnectS3Form> self(this);
    setSubmitting(true);
    ProgressDialogOptions progress;
    progress.message = QStringLiteral("Validating...");
    ProgressDialogGuard dialog(progress);
    try {
        StorageProfile profile = co_await ProfileService::validateProfileCredentials(buildProfileFromForm());
        profile = co_await testVersioning(std::move(profile));
        // Checked before activationSteps_ is touched, as it is a member of a form that may be gone
        // by now. A form closed during the tests therefore activates nothing.
        if (!self)
            co_return;
        std::unique_ptr<ProfileActivationSteps> steps = activationSteps_();
        co_await ProfileService::activateProfile(*steps, std::move(profile));
    } catch (const AppError& error) {
        if (!self)
            throw;
        setSubmitting(false);
        // Without field messages the error can only be a toast, and it goes on to the caller. With
        // them, the user corrects the fields and the flow ends normally.
        if (error.errors.isEmpty()) {
            showErrorToast(error.message);
            throw;
        }
        // validate merges these with its own checks, and its result is not needed. With every
        // field filled and one error for "bucketName", shown_ ends up with that single message.
        formErrors_ = error.errors;
        validate();
        co_return;
    } catch (const std::exception& error) {
        if (self)
            setSubmitting(false);
        // Shown as well as reported: the form would otherwise just stop.
        showErrorToast(QString::fromUtf8(error.what()));
        throw;
    }
    if (self)
        setSubmitting(false);
}

QCoro::Task<> ConnectS3Form::pickBucketFromEndpoint()
{
    const QList<QPair<QString, QString>> required{
        {QStringLiteral("keyId"), QStringLiteral("Access key ID is required")},
        {QStringLiteral("applicationKey"), QStringLiteral("Secret access key is required")},
        {QStringLiteral("endpoint"), QStringLiteral("S3 endpoint is required")},
    };
    for (const auto& [field, message] : required) {
        // Only the first missing field is announced, in the order of the list above.
        if (values_.value(field).isEmpty()) {
            showToast(message);
            co_return;
        }
    }
    StorageProfile profile = buildProfileFromForm();
    // Started before the request, so a listing that fails is reported as used too.
    startUsageReport(reporter_(), QStringLiteral("bucket_listing"), profile);
    QPointer<ConnectS3Form> self(this);
    ProgressDialogOptions progress;
    progress.message = QStringLiteral("Loading buckets...");
    ProgressDialogGuard dialog(progress);
    // Unlike submitS3Login, this flow ends each std::exception in a toast and does not pass it on.
    try {
        normalizeProfileEndpoint(profile);
        const QList<Bucket> buckets = co_await listBuckets(createS3Client(profile));
        // Treated as a failure so that the picker is not offered an empty list.
        if (buckets.isEmpty())
            throw std::runtime_error("No bucket found for this key pair");
        QStringList names;
        for (const Bucket& bucket : buckets)
            names.append(bucket.name);
        if (self)
            Q_EMIT bucketsLoaded(names);
    } catch (const std::exception& error) {
        showErrorToast(QString::fromUtf8(error.what()));
    }
}

} // namespace tessary
