/*
 * Runs the drawer's QML tests against real state objects with a memory-backed environment. Setup
 * builds the objects once when the application starts and then exposes them to the QML engine as
 * context properties, with the probe registered as a singleton. The QML tests drive the C++ side
 * through that probe: it swaps the active profile, poses as another platform and counts sign-outs.
 * Since the state is shared, a test has to set the profile and platform it depends on.
 */
#include "account/EnrolmentReporter.h"
#include "browser/listing/DriveService.h"
#include "browser/listing/StorageUsageStats.h"
#include "core/Router.h"
#include "core/Services.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "shell/AppDrawerState.h"
#include "shell/AppRoutes.h"
#include "shell/AppShell.h"
#include "shell/ShellQmlTypes.h"
#include "shell/ShellScreens.h"
#include "storage/ProfileSession.h"
#include "support/ListingsPeers.h"
#include "support/MemoryAppEnvironment.h"
#include "support/TestPeers.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>
#include <memory>

using namespace tessary;

// What the drawer's screen tests set around the drawer: the settings and their active profile,
// the provider tree the tile reads, the platform to pose as, the S3 test server and a count of
// the sign-outs the drawer started.
class DrawerProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(int signOuts MEMBER signOuts_ NOTIFY signedOut)

public:
    // Keeps a reference, so the settings must outlive the probe's use of them.
    explicit DrawerProbe(AppSettings& settings) : settings_(settings) {}

    // The drawer's sign-out: counted instead of run.
    QCoro::Task<> signOut()
    {
        // Counted before the signal goes out, so a QML handler that reads signOuts sees the new
        // number.
        ++signOuts_;
        Q_EMIT signedOut();
        co_return;
    }

    // "linux", "macos", "windows", "android" or "ios".
    Q_INVOKABLE void poseAs(const QString& platform)
    {
        // A name outside this map yields the enum's zero value, not an error. The override stays
        // in force until the next call or the reset in cleanupTestCase.
        static const QMap<QString, PlatformKind> kinds{
            {"linux", PlatformKind::Linux}, {"macos", PlatformKind::MacOS}, {"windows", PlatformKind::Windows},
            {"android", PlatformKind::Android}, {"ios", PlatformKind::IOS}};
        Platform::overrideForTesting(kinds.value(platform));
    }

    // fields: bucket, host, managedUserId, managedUserEmail, fetchedSecondsAgo, current, versioned
    // (absent keys stay absent); "s3": true points the profile at the S3 test server.
    Q_INVOKABLE void setProfile(const QVariantMap& fields)
    {
        // Starts from a new profile each time, so fields from an earlier call do not linger. With
        // "s3" the host key is ignored, but port and the later keys still apply on top.
        const QString bucket = fields.value("bucket").toString();
        StorageProfile profile;
        if (fields.value("s3").toBool()) {
            profile = test::S3Peer::get().profile(bucket);
        } else {
            profile.bucketName = bucket;
            profile.keyId = QStringLiteral("key");
            profile.endpoint = QStringLiteral("s3.example.test");
            profile.useSSL = true;
            if (fields.contains("host"))
                profile.host = fields.value("host").toString();
        }
        if (fields.contains("port"))
            profile.port = fields.value("port").toInt();
        if (fields.contains("managedUserId"))
            profile.managedUserId = fields.value("managedUserId").toString();
        if (fields.contains("managedUserEmail"))
            profile.managedUserEmail = fields.value("managedUserEmail").toString();
        // Stored as a point in time: 90 means a fetch 90 seconds before now. The contains checks
        // matter because a missing key would otherwise convert to 0, which reads as a real figure.
        if (fields.contains("fetchedSecondsAgo"))
            profile.storageUsageFetchTimestamp = Clock::now().toSecsSinceEpoch() - fields.value("fetchedSecondsAgo").toLongLong();
        if (fields.contains("current"))
            profile.storageUsageCurrentBytes = fields.value("current").toLongLong();
        if (fields.contains("versioned"))
            profile.storageUsageVersionedBytes = fields.value("versioned").toLongLong();
        profileSession().setActiveProfile(profile);
        // Notified after the profile is in place, so listeners that read it again get the new one.
        settings_.notifyListeners();
    }
    Q_INVOKABLE void clearProfile()
    {
        profileSession().setActiveProfile(std::nullopt);
        settings_.notifyListeners();
    }
    Q_INVOKABLE QString activeBucket() const
    {
        // An empty string tells QML that no profile is active.
        return profileSession().activeProfile() ? profileSession().activeProfile()->bucketName : QString();
    }

    // A versioned bucket of the S3 test server holding 1536 current bytes and 2048 older ones.
    Q_INVOKABLE QString filledBucket() const
    {
        const test::S3Peer peer = test::S3Peer::get();
        const QString bucket = peer.freshBucket(true);
        // The 2048 bytes go first, so the second upload of the same key makes them the older
        // version.
        test::putObjectsUnsigned(peer, bucket, {QStringLiteral("a.bin")}, QByteArray(2048, 'a'));
        test::putObjectsUnsigned(peer, bucket, {QStringLiteral("a.bin")}, QByteArray(1536, 'b'));
        return bucket;
    }

Q_SIGNALS:
    void signedOut();

private:
    AppSettings& settings_;
    int signOuts_ = 0;
};

// Qt Quick Test calls these slots by name: applicationAvailable once the application exists,
// qmlEngineAvailable for each QML test file, and cleanupTestCase after the tests.
class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        registerAppRoutes();
        registerShellQmlTypes();
        // Comes first because the statistics, the reporter and the probe are all given references
        // into it.
        env_ = std::make_unique<test::MemoryAppEnvironment>();
        stats_ = std::make_unique<StorageUsageStats>(drive_, env_->session);
        reporter_ = std::make_unique<EnrolmentReporter>(env_->settings);
        services_.provideValue(QStringLiteral("AppSettings"), env_->settings);
        services_.provideValue(QStringLiteral("ProfileSession"), env_->session);
        services_.provideValue(QStringLiteral("StorageUsageStats"), *stats_);
        // The explicit type registers the reporter under its interface, which is what the lookup
        // by that name expects.
        services_.provideValue<FeatureUsageReporter>(QStringLiteral("FeatureUsageReporter"), *reporter_);
        router_ = std::make_unique<Router>();
        probe_ = std::make_unique<DrawerProbe>(env_->settings);
        // probe_ is read when the sign-out is triggered, so the lambda always reaches the current
        // probe and no real sign-out runs.
        screens_ = std::make_unique<ShellScreens>(services_, nullptr, [this] { return probe_->signOut(); }, nullptr);
        // The engine does not take ownership; probe_ has to stay alive as long as QML can use the
        // singleton.
        qmlRegisterSingletonInstance("Tessary.DrawerProbe", 1, 0, "DrawerProbe", probe_.get());
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // Set again for each engine, as context properties belong to one engine, while the objects
        // behind them are the same throughout.
        engine->rootContext()->setContextProperty(QStringLiteral("services"), &services_);
        engine->rootContext()->setContextProperty(QStringLiteral("appSettings"), &env_->settings);
        engine->rootContext()->setContextProperty(QStringLiteral("shellScreens"), screens_.get());
    }
    void cleanupTestCase()
    {
        Platform::resetOverride();
        // Setup itself is destroyed after the application has gone, so the environment is released
        // here while the application still exists.
        env_.reset();
    }

private:
    // Destroyed in reverse order: stats_ goes before the drive_ it uses, and screens_ before
    // services_.
    DriveService drive_;
    std::unique_ptr<test::MemoryAppEnvironment> env_;
    std::unique_ptr<StorageUsageStats> stats_;
    std::unique_ptr<EnrolmentReporter> reporter_;
    Services services_;
    std::unique_ptr<ShellScreens> screens_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<DrawerProbe> probe_;
};

// Supplies main. The include below brings in the moc output, needed because the Q_OBJECT classes
// are defined in a source file.
QUICK_TEST_MAIN_WITH_SETUP(drawer_qml, Setup)

#include "Setup.moc"
