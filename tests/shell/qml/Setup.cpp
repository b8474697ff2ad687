/*
 * Prepares the process in which the shell's QML screen tests run and gives those tests a handle on
 * it. Qt Quick Test calls Setup's slots in turn: once the application exists it builds stores,
 * settings, services, screens and router, then it puts the screens into the engine's root context,
 * and at the end it takes the shared pointers back. QML reaches ShellProbe as a singleton to
 * change the active profile, serve a release or read what was stored. Probe, screens and
 * process-wide accessors share the settings and session that Setup owns, so Setup has to outlive
 * their use.
 */
#include "browser/listing/DriveService.h"
#include "browser/listing/StorageUsageStats.h"
#include "core/AppDirectories.h"
#include "account/EnrolmentReporter.h"
#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "core/Feedback.h"
#include "core/ReleaseCheck.h"
#include "core/Router.h"
#include "core/Services.h"
#include "platform/BoxStore.h"
#include "platform/Preferences.h"
#include "profiles/ProfileService.h"
#include "profiles/ProfilesScreens.h"
#include "shell/AppRoutes.h"
#include "shell/AppShell.h"
#include "shell/ShellQmlTypes.h"
#include "shell/ShellScreens.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"
#include "support/Async.h"
#include "support/LoopbackServer.h"
#include "support/RecordingUsageReporter.h"
#include "support/ShellActivationSteps.h"
#include "support/TestPeers.h"

#include <QDir>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQuickTest>
#include <memory>

using namespace tessary;

// What the shell's screen tests set up around the screens: the settings and their active
// profile, the S3 test server, the release service stand-in and the artefact folder.
class ShellProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString s3Endpoint READ s3Endpoint CONSTANT)
    Q_PROPERTY(QString accessKey READ accessKey CONSTANT)
    Q_PROPERTY(QString secretKey READ secretKey CONSTANT)
    Q_PROPERTY(QString artefactDir READ artefactDir CONSTANT)

public:
    explicit ShellProbe(AppSettings& settings) : settings_(settings) {}

    QString s3Endpoint() const { return peer().endpoint; }
    QString accessKey() const { return peer().accessKey; }
    QString secretKey() const { return peer().secretKey; }
    // Reading the property also creates the folder, parents included, so a test can save into it
    // at once; an existing folder is no error.
    QString artefactDir() const
    {
        QDir().mkpath(QStringLiteral(SHELL_ARTEFACT_DIR));
        return QStringLiteral(SHELL_ARTEFACT_DIR);
    }

    Q_INVOKABLE QString freshBucket(bool versioned) const { return peer().freshBucket(versioned); }

    // supportVersioning: "true", "false" or "absent".
    Q_INVOKABLE void setActiveProfile(const QString& supportVersioning)
    {
        // Three states come out of the text: "absent" leaves supportVersioning unset, "true" sets
        // it to true, and any other text sets it to false.
        StorageProfile profile;
        profile.bucketName = QStringLiteral("photos");
        profile.keyId = QStringLiteral("key");
        profile.endpoint = QStringLiteral("127.0.0.1");
        if (supportVersioning != QLatin1String("absent"))
            profile.supportVersioning = supportVersioning == QLatin1String("true");
        profileSession().setActiveProfile(profile);
        // The shell is told after the session has changed, so whoever reacts already finds the new
        // profile; clearProfile() keeps the same order.
        AppShell::instance().notifyProfileChanged();
    }
    Q_INVOKABLE void clearProfile()
    {
        // run() waits for the asynchronous removal to finish, and only then is the session emptied
        // and the shell notified.
        test::run(removeActiveProfile(profileSession()));
        profileSession().setActiveProfile(std::nullopt);
        AppShell::instance().notifyProfileChanged();
    }
    // With no active profile this gives an empty string, so QML needs no null check.
    Q_INVOKABLE QString activeBucket() const
    {
        return profileSession().activeProfile() ? profileSession().activeProfile()->bucketName : QString();
    }

    // The release service answers every request with the body.
    Q_INVOKABLE void serveRelease(const QString& version)
    {
        // The handler takes its own copy of the body, because it answers requests long after this
        // call has returned.
        const QByteArray body = version.toUtf8();
        // Assigning a new server destroys the one before it together with its recorded requests,
        // so releaseRequests() starts again from zero.
        releaseServer_ = std::make_unique<test::LoopbackServer>([body](const test::LoopbackServer::Request&) {
            test::LoopbackServer::Response response;
            response.body = body;
            return response;
        });
        ReleaseCheck::instance().setBaseUrl(QUrl(releaseServer_->baseUrl()));
        // A check made earlier in the run would leave this flag set; clearing it lets the app ask
        // again and meet the new server.
        settings_.releaseCheckDone = false;
    }
    // Popups live in the window's overlay, outside the test's root item, and take their Material
    // attributes from the window, as the app's popups take them from its ApplicationWindow.
    // attributes: Material attached property -> value ("theme", "accent", ...).
    Q_INVOKABLE void styleWindowOf(QQuickItem* item, const QVariantMap& attributes) const
    {
        // An attached property such as "Material.theme" can only be resolved where the Material
        // type is imported, hence the lookup through the item's own QML context. The item must
        // come from such a file and already sit in a window.
        for (auto it = attributes.begin(); it != attributes.end(); ++it)
            QQmlProperty(item->window(), QStringLiteral("Material.") + it.key(), qmlContext(item)).write(it.value());
    }

    // A progress dialog the back action may close, as the upload pickers show it.
    Q_INVOKABLE void showDismissibleProgress(const QString& message) const
    {
        ProgressDialogOptions options;
        options.message = message;
        options.dismissible = true;
        Feedback::instance().showProgressDialog(options);
    }

    // Counts requests to the current server, and gives 0 as long as no release has been served.
    Q_INVOKABLE int releaseRequests() const { return releaseServer_ ? int(releaseServer_->requests().size()) : 0; }
    // Reads the box that Setup opened at start-up. A key that was never written gives an empty
    // string.
    Q_INVOKABLE QString acknowledgedVersion() const
    {
        return BoxStore::instance().box(releaseInfoBox).get(lastAcknowledgedVersionKey).value_or(QVariant()).toString();
    }

private:
    static test::S3Peer peer() { return test::S3Peer::get(); }

    // Refers to the settings that Setup owns. Setup declares its probe after them, so the probe is
    // destroyed first.
    AppSettings& settings_;
    std::unique_ptr<test::LoopbackServer> releaseServer_;
};

// Owns everything the screens use, for the whole run. Members are destroyed in reverse order of
// declaration, so services_ stands after the objects it refers to and before screens_, which is
// built from it.
class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        registerAppRoutes();
        registerShellQmlTypes();
        // The boxes live in the temporary folder, so a run neither finds nor leaves data
        // elsewhere. The release box is opened here because the probe reads it without opening it.
        BoxStore::instance().init(home_.filePath(QStringLiteral("boxes")));
        BoxStore::instance().openBox(releaseInfoBox);
        // Installed before the settings are created and loaded, so that preferences looked up from
        // here on come from memory.
        Preferences::setInstanceForTesting(&preferences_);
        settings_ = std::make_unique<AppSettings>();
        // Loading is asynchronous; waiting for it here means the settings are complete before they
        // are published on the next line.
        test::run(settings_->load());
        setAppSettings(settings_.get());
        setProfileSession(&session_);
        setAppVersion(QStringLiteral("1.4.0"));
        stats_ = std::make_unique<StorageUsageStats>(drive_, session_);
        reporter_ = std::make_unique<EnrolmentReporter>(*settings_);
        services_.provideValue(QStringLiteral("AppSettings"), *settings_);
        services_.provideValue(QStringLiteral("ProfileSession"), session_);
        services_.provideValue(QStringLiteral("AppDirectories"), directories_);
        services_.provideValue(QStringLiteral("StorageUsageStats"), *stats_);
        // The base type is spelled out because it would otherwise be deduced as EnrolmentReporter,
        // and the entry is meant to be held as a FeatureUsageReporter.
        services_.provideValue<FeatureUsageReporter>(QStringLiteral("FeatureUsageReporter"), *reporter_);
        screens_ = std::make_unique<ShellScreens>(services_, nullptr, nullptr, nullptr);
        // Until a test serves releases: a closed loopback port, never the real release service.
        ReleaseCheck::instance().setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:9")));
        router_ = std::make_unique<Router>();
        probe_ = std::make_unique<ShellProbe>(*settings_);
        profilesScreens_ = std::make_unique<ProfilesScreens>(ProfilesScreens::Parts{
            session_, profileService_,
            [this] {
                // Each call makes new activation steps and hands them this callback to leave the
                // screen with.
                return std::make_unique<test::ShellActivationSteps>(session_, [this](const QString& location) {
                    // A zero timer moves the navigation to the next turn of the event loop, so the
                    // step that asked for it can return first. With the router as context object,
                    // the call is dropped if the router is gone by then.
                    QTimer::singleShot(0, router_.get(), [this, location] {
                        AppShell::instance().notifyProfileChanged();
                        router_->go(location);
                    });
                });
            },
            nullptr, [this]() -> FeatureUsageReporter& { return usageRecord_; }});
        // QML gets this instance without owning it, so probe_ has to stay alive while the engine
        // uses it. Registration happens here, ahead of any test file that imports the module.
        qmlRegisterSingletonInstance("Tessary.ShellProbe", 1, 0, "ShellProbe", probe_.get());
    }
    // Runs after applicationAvailable(), so the pointers are filled. The context does not take
    // ownership of the objects; they remain Setup's.
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("appSettings"), settings_.get());
        engine->rootContext()->setContextProperty(QStringLiteral("shellScreens"), screens_.get());
        engine->rootContext()->setContextProperty(QStringLiteral("profilesScreens"), profilesScreens_.get());
    }
    void cleanupTestCase()
    {
        // Goes first, while the settings and session are still published and the router its
        // callbacks use still exists. By declaration order alone it would outlive the router.
        profilesScreens_.reset();
        setAppSettings(nullptr);
        setProfileSession(nullptr);
        Preferences::setInstanceForTesting(nullptr);
    }

private:
    // As the first member it is destroyed last, so the folder is removed after the objects that
    // may still use files in it.
    QTemporaryDir home_;
    MemoryPreferences preferences_;
    ProfileSession session_;
    std::unique_ptr<AppSettings> settings_;
    DriveService drive_;
    std::unique_ptr<StorageUsageStats> stats_;
    std::unique_ptr<EnrolmentReporter> reporter_;
    AppDirectories directories_; // no document cache
    Services services_;
    std::unique_ptr<ShellScreens> screens_;
    ProfileService profileService_;
    test::RecordingUsageReporter usageRecord_; // the connect form's reports stay here
    std::unique_ptr<ProfilesScreens> profilesScreens_;
    std::unique_ptr<Router> router_;
    std::unique_ptr<ShellProbe> probe_;
};

// Generates main() and runs the QML tests with a Setup object. The moc include below is needed
// because both Q_OBJECT classes are defined in this source file.
QUICK_TEST_MAIN_WITH_SETUP(shell_qml, Setup)

#include "Setup.moc"
