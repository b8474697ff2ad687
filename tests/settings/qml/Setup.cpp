/*
 * Hosts the QML tests of the settings screen: it builds the services the screen needs in memory
 * and hands them to each QML engine. The Setup object runs first, registering routes, types and
 * services, then creating the probe, which looks those services up. The probe and the screens
 * share one preferences store, one secure storage and one profile session, so a test can make a
 * store fail or change the active profile and watch the screen react. Replacing the thumbnail
 * cache builds a new ShellScreens and swaps it into the engine's context.
 */
#include "account/AccountClient.h"
#include "account/AccountScreens.h"
#include "account/HostedStorageClient.h"
#include "account/ManagedLogin.h"
#include "core/AboutPage.h"
#include "core/AppDirectories.h"
#include "core/Services.h"
#include "profiles/AccountAccess.h"
#include "profiles/ProfileService.h"
#include "profiles/ProfilesScreens.h"
#include "shell/ShellScreens.h"
#include "shell/AppRoutes.h"
#include "shell/ShellQmlTypes.h"
#include "storage/EndpointNormalization.h"
#include "storage/ProfileSession.h"
#include "support/Async.h"
#include "support/MemoryAppEnvironment.h"
#include "support/RecordingUsageReporter.h"
#include "support/TestPeers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQuickTest>
#include <memory>

using namespace tessary;

// The account session the settings screen asks who is signed in.
struct SignedInUser : AccountAccess {
    // No value means nobody is signed in. useProfile writes it, and a matching sign-out clears it.
    std::optional<QString> userId;
    std::optional<QString> currentUserId() const override { return userId; }
    QCoro::Task<> signOutAccountForProfile(StorageProfile profile) override
    {
        // Only the profile of the signed-in user ends the session: with userId "u1", signing out a
        // profile whose managedUserId is "u2" leaves "u1" signed in.
        if (profile.managedUserId == userId)
            userId.reset();
        co_return;
    }
    QCoro::Task<std::optional<QString>> restoredUserId() override { co_return userId; }
    // The hosted account is never configured and yields no credentials, so profiles come from
    // useProfile alone.
    QCoro::Task<bool> configureHostedAccount() override { co_return false; }
    QCoro::Task<std::optional<StorageProfile>> fetchCredentials(bool) override { co_return std::nullopt; }
};

// What the settings screen tests set up and look at: the active profile and the account session,
// the stores behind the switches (with failing switches), the document cache folder and the S3
// test server.
class SettingsProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cachePath READ cachePath CONSTANT)
    // Where test_accountDialogs saves its images (TESSARY_SHOT_DIR); empty: nowhere.
    Q_PROPERTY(QString shotDir READ shotDir CONSTANT)

public:
    // The constructor looks up AppSettings and AppDirectories, so both must be provided to
    // services before the probe is made.
    SettingsProbe(Services& services, MemoryPreferences& preferences, MemorySecureStorage& secureStorage)
        : settings_(services.get<AppSettings>()), services_(services), preferences_(preferences),
          secureStorage_(secureStorage), cachePath_(services.get<AppDirectories>().temp->path)
    {
        // Builds the first screens_, which attach dereferences. No engine is known yet, so nothing
        // is put into a QML context here.
        removeThumbnailCache();
    }

    // What a settings screen opened from now on is made by.
    void attach(QQmlEngine& engine) { engine_ = &engine; showScreensMadeBy(*screens_); }

    QString cachePath() const { return cachePath_; }
    QString shotDir() const { return qEnvironmentVariable("TESSARY_SHOT_DIR"); }
    Q_INVOKABLE QString translation(const QString& key) const { return translationOf(key); }

    // A profile of the S3 test server on a fresh bucket. fields may hold managedUserId,
    // totpFactorId and the capability flags; sessionUserId is who is signed in ("" for nobody).
    Q_INVOKABLE void useProfile(const QVariantMap& fields, const QString& sessionUserId)
    {
        const test::S3Peer peer = test::S3Peer::get();
        StorageProfile profile = peer.profile(peer.freshBucket());
        // Done before the profile becomes active, so the session holds the normalized endpoint.
        normalizeProfileEndpoint(profile);
        // A field left out of the map stays without a value, while one given as an empty string
        // becomes a present, empty text.
        const auto text = [&](const char* name) -> std::optional<QString> {
            return fields.contains(name) ? std::optional(fields.value(name).toString()) : std::nullopt;
        };
        // Keeps three states apart: {supportVersioning: false} stores false, while leaving the key
        // out stores no value, which profileFlag reports as "absent".
        const auto flag = [&](const char* name) -> std::optional<bool> {
            return fields.contains(name) ? std::optional(fields.value(name).toBool()) : std::nullopt;
        };
        profile.managedUserId = text("managedUserId");
        profile.totpFactorId = text("totpFactorId");
        profile.supportVersioning = flag("supportVersioning");
        profile.md5VerificationEnabled = flag("md5VerificationEnabled");
        profile.multipartUploadEnabled = flag("multipartUploadEnabled");
        profileSession().setActiveProfile(profile);
        account_.userId = sessionUserId.isEmpty() ? std::nullopt : std::optional(sessionUserId);
    }

    // A field of the active profile in memory: true, false or "absent".
    Q_INVOKABLE QVariant profileFlag(const QString& name) const
    {
        // Needs an active profile, so useProfile has to come first; activeBucket has the same
        // precondition.
        const StorageProfile& profile = *profileSession().activeProfile();
        // Any name other than the two compared here reads multipartUploadEnabled.
        const std::optional<bool> value = name == "supportVersioning" ? profile.supportVersioning
            : name == "md5VerificationEnabled"                       ? profile.md5VerificationEnabled
                                                                     : profile.multipartUploadEnabled;
        // The condition tests whether a value is present, not what it is, so a stored false comes
        // back as false and not as "absent".
        return value ? QVariant(*value) : QVariant(QStringLiteral("absent"));
    }

    Q_INVOKABLE void failProfileSaves(bool fail) { secureStorage_.setFailing(fail); }
    Q_INVOKABLE void failPreferenceWrites(bool fail) { preferences_.setFailWrites(fail); }
    // The stored preference, or null.
    Q_INVOKABLE QVariant preference(const QString& key) const { return preferences_.value(key).value_or(QVariant()); }
    Q_INVOKABLE void removePreference(const QString& key) { preferences_.remove(key); }
    Q_INVOKABLE void turnAppSwitchesOn()
    {
        // Each setter is a coroutine; running them one after another means all three switches are
        // on when the QML caller continues.
        test::run(settings_.setVersionCheckEnabled(true));
        test::run(settings_.setErrorReportingEnabled(true));
        test::run(settings_.setAnalyticsEnabled(true));
    }
    Q_INVOKABLE bool errorReportingEnabled() const { return settings_.errorReportingEnabled(); }

    Q_INVOKABLE void writeCacheFile(const QString& relativePath, int size) const
    {
        const QString path = cachePath_ + QLatin1Char('/') + relativePath;
        // relativePath may name folders that do not exist yet, such as "previews/b.jpg"; opening
        // the file would fail without them.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Ends the test program, since a missing cache file would make later size checks
        // meaningless.
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(path));
        file.write(QByteArray(size, 'x'));
    }
    Q_INVOKABLE int cacheEntryCount() const
    {
        // Counts the top level only, hidden entries included: after writing "a.pdf" and
        // "previews/b.jpg" to an empty cache the result is 2, one file and one folder.
        return int(QDir(cachePath_).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size());
    }
    Q_INVOKABLE bool cacheFolderExists() const { return QFileInfo(cachePath_).isDir(); }
    // The settings screen gets a thumbnail cache that records the bucket of each profile it
    // empties (an open screen takes a new state from the new maker).
    Q_INVOKABLE void installThumbnailCache()
    {
        useScreens([this](StorageProfile profile) -> QCoro::Task<> {
            emptiedThumbnailCaches_.append(profile.bucketName);
            co_return;
        });
    }
    // The settings screen has no thumbnail cache to empty.
    Q_INVOKABLE void removeThumbnailCache() { useScreens(nullptr); }
    // Holds one bucket name per emptying, in order. Repeats are kept and the list is not reset
    // between tests, so compare against what it held before.
    Q_INVOKABLE QStringList emptiedThumbnailCaches() const { return emptiedThumbnailCaches_; }
    Q_INVOKABLE QString activeBucket() const { return profileSession().activeProfile()->bucketName; }

    Q_INVOKABLE bool encryptionSectionBuilt() const { return QFile::exists(SettingsScreenState::encryptionSectionResource); }

private:
    // Builds a new maker of settings screens around the given emptier; a null one means there is
    // no thumbnail cache.
    void useScreens(SettingsScreenState::ThumbnailCacheEmptier emptyThumbnails)
    {
        auto screens = std::make_unique<ShellScreens>(services_, std::move(emptyThumbnails), nullptr, &account_);
        // The QML context is pointed at the new screens before the assignment below destroys the
        // old ones, so the property never refers to a deleted object.
        if (engine_)
            showScreensMadeBy(*screens);
        screens_ = std::move(screens);
    }
    void showScreensMadeBy(ShellScreens& screens)
    {
        engine_->rootContext()->setContextProperty(QStringLiteral("shellScreens"), &screens);
    }

    AppSettings& settings_;
    Services& services_;
    // Null until attach; useScreens checks it because the constructor calls it earlier.
    QQmlEngine* engine_ = nullptr;
    std::unique_ptr<ShellScreens> screens_;
    MemoryPreferences& preferences_;
    MemorySecureStorage& secureStorage_;
    QString cachePath_;
    QStringList emptiedThumbnailCaches_;
    SignedInUser account_;
};

// Qt Quick Test calls these slots by name: applicationAvailable once the application object
// exists, qmlEngineAvailable for each QML test file's engine, and cleanupTestCase after the tests.
class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        registerAppRoutes();
        registerShellQmlTypes();
        env_ = std::make_unique<test::MemoryAppEnvironment>();
        test::run(env_->settings.load());

        const QString cache = home_.filePath(QStringLiteral("cache"));
        // The folder must exist before the probe and the screens are built on its path.
        ensurePrivateDirectory(cache, FolderLink::replace);
        directories_.temp = AppDirectory{cache};
        services_.provideValue(QStringLiteral("AppDirectories"), directories_);
        services_.provideValue(QStringLiteral("AppSettings"), env_->settings);
        services_.provideValue(QStringLiteral("ProfileSession"), env_->session);
        // The type is spelled out so that the recorder is found under the FeatureUsageReporter
        // interface and not under its own class.
        services_.provideValue<FeatureUsageReporter>(QStringLiteral("FeatureUsageReporter"), usageRecord_);

        // Comes after the services above, because the probe's constructor fetches them.
        probe_ = std::make_unique<SettingsProbe>(services_, env_->preferences, env_->keyring);
        // The encryption section activates no profile, and the account section's forms are
        // checked here, never sent: a client that was never started, and no sign-out.
        profilesScreens_ = std::make_unique<ProfilesScreens>(ProfilesScreens::Parts{
            env_->session, profileService_, nullptr, nullptr,
            [this]() -> FeatureUsageReporter& { return usageRecord_; }});
        // Asking for hosted storage throws, so a test that strays into that path fails visibly.
        login_ = std::make_unique<ManagedLogin>(
            accountClient_, []() -> const HostedStorageClient& { throw std::logic_error("No hosted storage here"); },
            env_->session);
        accountScreens_ = std::make_unique<AccountScreens>(AccountScreens::Parts{
            accountClient_, *login_, env_->session, profileService_, nullptr, nullptr, nullptr});
        // QML uses the same object that probe_ owns; the engine does not take ownership.
        qmlRegisterSingletonInstance("Tessary.SettingsProbe", 1, 0, "SettingsProbe", probe_.get());
    }
    // The context properties have to be in place before the test file loads, since its bindings
    // look them up by name.
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("services"), &services_);
        engine->rootContext()->setContextProperty(QStringLiteral("appSettings"), &env_->settings);
        engine->rootContext()->setContextProperty(QStringLiteral("profilesScreens"), profilesScreens_.get());
        engine->rootContext()->setContextProperty(QStringLiteral("accountScreens"), accountScreens_.get());
        probe_->attach(*engine);
    }
    void cleanupTestCase()
    {
        // Users go before what they use: the account screens refer to login_, and all three
        // objects refer to the session inside env_, which therefore goes last.
        accountScreens_.reset();
        login_.reset();
        profilesScreens_.reset();
        env_.reset();
    }

private:
    // Declared first and so destroyed last; its destructor removes the cache folder with
    // everything the tests wrote.
    QTemporaryDir home_;
    std::unique_ptr<test::MemoryAppEnvironment> env_;
    AppDirectories directories_;
    Services services_;
    std::unique_ptr<SettingsProbe> probe_;
    ProfileService profileService_;
    test::RecordingUsageReporter usageRecord_; // the switches' reports stay here
    std::unique_ptr<ProfilesScreens> profilesScreens_;
    AccountClient accountClient_;
    std::unique_ptr<ManagedLogin> login_;
    std::unique_ptr<AccountScreens> accountScreens_;
};

QUICK_TEST_MAIN_WITH_SETUP(settings_qml, Setup)

#include "Setup.moc"
