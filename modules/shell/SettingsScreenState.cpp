/*
 * Holds the values the settings screen shows and carries out its actions. The constructor copies
 * the profile's options and the reporting switches into fields, while theme and dot-file values
 * are read from the store on demand. Setters start coroutines and return at once; a copied switch
 * value changes only after its write succeeds. Coroutines that touch this object after suspending
 * keep a QPointer, since the screen may be gone by then. One changed signal covers all the
 * notifying properties, so each emission makes QML read them again.
 */
#include "shell/SettingsScreenState.h"

#include "account/AccountSettings.h"
#include "core/AppDirectories.h"
#include "core/AppSettings.h"
#include "core/ByteSize.h"
#include "core/CrashReporter.h"
#include "core/DocumentCache.h"
#include "core/Feedback.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "profiles/ProfileService.h"
#include "profiles/ProfileSettingSwitches.h"
#include "storage/ObjectUpload.h"
#include "storage/ProfileSession.h"

#include <QFile>

namespace tessary {

namespace {

std::optional<ThemeMode> themeModeNamed(const QString& name)
{
    // Comparing against themeModeName keeps the spelling of the names in one place; an unmatched
    // name gives nullopt.
    for (ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light, ThemeMode::System})
        if (themeModeName(mode) == name)
            return mode;
    return std::nullopt;
}

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

// Runs a write the screen started, showing its failure instead of letting it pass unseen.
QCoro::Task<> showingFailure(QCoro::Task<> task)
{
    // The failure ends here as a toast, so the caller's task completes normally.
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        showErrorToast(errorText(error));
    }
}

QCoro::Task<> withoutResult(QCoro::Task<bool> task)
{
    // Drops the bool so that these setters fit storeSwitch; an exception still passes through to
    // it.
    co_await std::move(task);
}

} // namespace

SettingsScreenState::SettingsScreenState(AppSettings& settings, ProfileSession& session,
                                         std::optional<AppDirectory> documentCache,
                                         ThumbnailCacheEmptier emptyThumbnails,
                                         std::function<FeatureUsageReporter&()> reporter,
                                         const AccountAccess* account, QObject* parent)
    : QObject(parent), settings_(settings), session_(session), documentCache_(std::move(documentCache)),
      emptyThumbnails_(std::move(emptyThumbnails)), reporter_(std::move(reporter)), account_(account)
{
    // These connections only forward the signal: bindings are read again, but load() does not run
    // and the copied fields keep their values.
    connect(&settings_, &AppSettings::changed, this, &SettingsScreenState::changed);
    connect(&session_, &ProfileSession::changed, this, &SettingsScreenState::changed);
    load();
}

void SettingsScreenState::load()
{
    const std::optional<StorageProfile>& profile = session_.activeProfile();
    signedInManaged_ = isSignedInManagedAccount(account_, profile);
    // Without an active profile the fields keep their initial values. Those agree with the
    // fallbacks below: versioning and multipart on, MD5 off.
    if (profile) {
        versioning_ = profile->supportVersioning.value_or(true);
        md5_ = profile->md5VerificationEnabled.value_or(false);
        multipart_ = profile->multipartUploadEnabled.value_or(true);
        managedProfile_ = profile->managedUserId.has_value();
    }
    versionCheck_ = settings_.versionCheckEnabled();
    errorReporting_ = settings_.errorReportingEnabled();
    analytics_ = settings_.analyticsEnabled();
    refreshCacheSettings();
}

QString SettingsScreenState::themeMode() const
{
    return themeModeName(settings_.themeMode());
}

bool SettingsScreenState::hideDotFiles() const
{
    // Reports false until the settings store has loaded, and the flag is not read before then.
    return settings_.isLoaded() && settings_.hideFilesStartingWithDot();
}

QUrl SettingsScreenState::encryptionSection()
{
    // The resource path begins with ":/", so prefixing "qrc" makes a URL beginning "qrc:/". The
    // file check yields an empty URL when the section is not built in.
    return QFile::exists(encryptionSectionResource) ? QUrl(QStringLiteral("qrc") + encryptionSectionResource) : QUrl();
}

int SettingsScreenState::multipartThresholdMb()
{
    // Whole mebibytes, rounded down: 10485760 bytes would give 10.
    return static_cast<int>(multipartThreshold / (1024 * 1024));
}

bool SettingsScreenState::documentCacheSupported()
{
    return Platform::hasLocalAppFolders();
}

QString SettingsScreenState::documentCacheSize() const
{
    // Negative means not measured yet and gives no text; a measured 0 is still formatted as a
    // size.
    return documentCacheBytes_ < 0 ? QString() : formatByteSize(documentCacheBytes_);
}

void SettingsScreenState::setThemeMode(const QString& name)
{
    const std::optional<ThemeMode> mode = themeModeNamed(name);
    if (!mode) {
        showErrorToast(QStringLiteral("Unknown theme mode: ") + name);
        return;
    }
    // The lambda captures nothing because its closure dies with this statement, while a
    // coroutine's parameters live in its frame. It does not use this object either, so the write
    // can finish after the screen closes; the settings store must outlive it.
    startReported(QStringLiteral("Theme change"), showingFailure([](AppSettings& store, ThemeMode chosen) -> QCoro::Task<> {
        co_await store.setThemeMode(chosen);
    }(settings_, *mode)));
}

void SettingsScreenState::setHideDotFiles(bool value)
{
    startReported(QStringLiteral("Dot-file switch"), showingFailure([](AppSettings& store, bool hide) -> QCoro::Task<> {
        co_await store.setHideDotFiles(hide);
    }(settings_, value)));
}

void SettingsScreenState::setVersioning(bool value)
{
    startReported(QStringLiteral("Versioning switch"),
                  storeSwitch(&SettingsScreenState::versioning_, value, tessary::setSupportVersioning(session_, value)));
}

void SettingsScreenState::setMd5Verification(bool value)
{
    // The reporter is requested on each call, not at construction, so reporter_ must hold a
    // callable function by then.
    startReported(QStringLiteral("MD5 verification switch"),
                  storeSwitch(&SettingsScreenState::md5_, value,
                              tessary::setMd5VerificationEnabled(session_, reporter_(), value)));
}

void SettingsScreenState::setMultipartUpload(bool value)
{
    startReported(QStringLiteral("Multipart upload switch"),
                  storeSwitch(&SettingsScreenState::multipart_, value,
                              tessary::setMultipartUploadEnabled(session_, reporter_(), value)));
}

QCoro::Task<> SettingsScreenState::storeSwitch(bool SettingsScreenState::*field, bool value, QCoro::Task<> write)
{
    // Taken before the first suspension, while this object surely exists; after the await, members
    // are reached only through it.
    QPointer<SettingsScreenState> self(this);
    try {
        co_await std::move(write);
    } catch (const std::exception& error) {
        showErrorToast(errorText(error));
        // The switch moved under the user's finger: redraw it from the value still stored.
        if (self)
            Q_EMIT self->changed();
        co_return;
    }
    if (!self)
        co_return;
    // The field is chosen by member pointer. Switching MD5 from false to true leaves md5_ false
    // during the write, and only here does it become true.
    self->*field = value;
    Q_EMIT self->changed();
}

void SettingsScreenState::setUpCors()
{
    startReported(QStringLiteral("CORS set-up"), showingFailure(ProfileService::setUpCorsForActiveProfile()));
}

void SettingsScreenState::refreshCacheSettings()
{
    // On platforms without local app folders nothing is measured and the size stays at -1.
    if (documentCacheSupported())
        startReported(QStringLiteral("Document cache measurement"), measureDocumentCache());
}

QCoro::Task<> SettingsScreenState::measureDocumentCache()
{
    if (!documentCache_)
        co_return;
    // Copied into the coroutine's frame so the path does not depend on the screen staying alive.
    const QString path = documentCache_->path;
    // Numbers the measurements so that a slow one cannot overwrite a newer one. If 1 is still
    // running when clearing the cache starts 2, then 1 finds measurement_ at 2 and drops its
    // result.
    const quint64 measurement = ++measurement_;
    QPointer<SettingsScreenState> self(this);
    const qint64 bytes = co_await measureCacheDirectory(path);
    // The null test must come first, since the second test reads a member.
    if (!self || self->measurement_ != measurement)
        co_return;
    self->documentCacheBytes_ = bytes;
    Q_EMIT self->changed();
}

void SettingsScreenState::clearDocumentCache()
{
    if (!documentCache_)
        return;
    try {
        clearCacheDirectory(documentCache_->path);
    } catch (const DocumentCacheError& error) {
        // What could not be deleted is still there: keep the size shown and say why.
        instanceLogger().warning(QStringLiteral("Clear document cache failed: ") + errorText(error));
        showErrorToast(errorText(error));
        return;
    }
    // Measures again instead of assuming zero; the new size arrives later through changed.
    refreshCacheSettings();
    showSnackMessage(QStringLiteral("Cache cleared"));
}

void SettingsScreenState::clearThumbnailCache()
{
    if (!emptyThumbnails_) {
        showErrorToast(QStringLiteral("Clearing the thumbnail cache is not available yet"));
        return;
    }
    // A copy, so a profile change in the session cannot alter the one being handled.
    const std::optional<StorageProfile> profile = session_.activeProfile();
    if (!profile) {
        showErrorToast(QStringLiteral("No storage connected"));
        return;
    }
    startReported(QStringLiteral("Clear thumbnail cache"), emptyThumbnails_(*profile));
    instanceLogger().info(QStringLiteral("Clear thumbnail cache"));
    showSnackMessage(QStringLiteral("Cache cleared"));
}

void SettingsScreenState::setVersionCheck(bool value)
{
    // The settings write goes through the same path as the bucket switches, so a failed write
    // leaves versionCheck_ as it was and redraws the switch.
    startReported(QStringLiteral("Version check switch"),
                  storeSwitch(&SettingsScreenState::versionCheck_, value, withoutResult(settings_.setVersionCheckEnabled(value))));
}

void SettingsScreenState::setErrorReporting(bool value)
{
    startReported(QStringLiteral("Error reporting switch"),
                  storeSwitch(&SettingsScreenState::errorReporting_, value, withoutResult(settings_.setErrorReportingEnabled(value))));
}

void SettingsScreenState::setAnalytics(bool value)
{
    startReported(QStringLiteral("App usage switch"),
                  storeSwitch(&SettingsScreenState::analytics_, value, withoutResult(settings_.setAnalyticsEnabled(value))));
}

} // namespace tessary
