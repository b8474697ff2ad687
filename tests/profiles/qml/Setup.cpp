/*
 * Hosts the QML tests of the profile screens on an in-memory environment. Setup builds that
 * environment, the screens and a probe before QML loads; the screens reach QML as a context
 * property and the probe as a singleton. QML seeds the stored profiles through the probe, drives
 * the screens, then reads the results back from it. Activations report their location to the
 * probe, which notes it with the bucket active at that time. Both sides work on the same session
 * and keyring, so seeding must come before a test reads either.
 */
#include "core/AppGlobals.h"
#include "core/Router.h"
#include "core/WarningOnce.h"
#include "profiles/EncryptionSettings.h"
#include "profiles/ProfileSettingSwitches.h"
#include "profiles/ProfileService.h"
#include "profiles/ProfilesScreens.h"
#include "shell/AppRoutes.h"
#include "shell/ShellQmlTypes.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"
#include "support/Async.h"
#include "support/MemoryAppEnvironment.h"
#include "support/RecordingUsageReporter.h"
#include "support/ShellActivationSteps.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest>
#include <memory>

using namespace tessary;

// What the profile screens' tests set up and read: saved profiles in an in-memory keyring (test
// programs run side by side and would share the real one), the activations the screen starts,
// and the warning-once dialog's outcome.
class ProfilesProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList navigations MEMBER navigations_ NOTIFY changed)
    Q_PROPERTY(QString warningResult MEMBER warningResult_ NOTIFY changed)

public:
    // Keeps references only, so the environment that owns these stores must outlive any use of the
    // probe.
    ProfilesProbe(AppSettings& settings, MemorySecureStorage& keyring, MemoryPreferences& preferences)
        : settings_(settings), keyring_(keyring), preferences_(preferences)
    {
    }

    void recordNavigation(const QString& location)
    {
        navigations_.append(activeBucket() + u' ' + location);
        // Code that writes the member directly doesn't trigger the notification of a MEMBER
        // property, so each change is announced by hand for QML bindings to update.
        Q_EMIT changed();
    }

    // Fresh state: no preferences, and "alpha" (used at 100), "beta" (200, encrypted) and a
    // managed profile saved, of which "alpha" is active. Every endpoint is a closed loopback
    // port, so validation fails at once.
    Q_INVOKABLE void seedProfiles()
    {
        // Comes first because an earlier test may have left the keyring failing, and the steps
        // below write to it.
        keyring_.setFailing(false);
        for (const QString& key : preferences_.keys())
            preferences_.remove(key);
        test::run(removeStoredEverything());
        StorageProfile managed = profile(QStringLiteral("managed"), 300);
        managed.managedUserId = QStringLiteral("4f1c2a9e-0000-4000-8000-000000000001");
        managed.managedUserEmail = QStringLiteral("someone@example.com");
        test::run(saveProfileToList(profileSession(), managed));
        StorageProfile beta = profile(QStringLiteral("beta"), 200);
        beta.encryptionKey = SecretBytes("a2V5");
        test::run(saveProfileToList(profileSession(), beta));
        test::run(saveAndActivateProfile(profileSession(), profile(QStringLiteral("alpha"), 100)));
        // Cleared after the saves, so a test starts with no navigation and no dialog result from
        // before.
        navigations_.clear();
        warningResult_.clear();
        Q_EMIT changed();
    }

    Q_INVOKABLE QString activeBucket() const
    {
        return profileSession().activeProfile() ? profileSession().activeProfile()->bucketName : QString();
    }
    Q_INVOKABLE int storedProfileCount() const
    {
        // Counts what the keyring holds, not the session's list, so a change that was never stored
        // doesn't show.
        return profileListFromJsonText(keyring_.entries().value(secureKeys::profiles)).profiles.size();
    }
    // Empty both when no active credentials are stored and when they carry no encryption key.
    Q_INVOKABLE QString storedMasterKey() const
    {
        const auto stored = test::run(readActiveCredentials());
        return stored && stored->encryptionKey ? stored->encryptionKey->bytes().toText() : QString();
    }
    Q_INVOKABLE void setKeyringFailing(bool failing) { keyring_.setFailing(failing); }

    // Has to be called before warningDialog, which finds the window through the attached item.
    Q_INVOKABLE void attachWindow(QQuickItem* item) { rootNavigatorKey().attach(item); }
    // The warning dialog on the attached window, or null.
    Q_INVOKABLE QObject* warningDialog() const
    {
        auto* anchor = qobject_cast<QQuickItem*>(rootNavigatorKey().current());
        QObject* dialog = anchor ? anchor->window()->contentItem()->findChild<QObject*>(QStringLiteral("warningOnceDialog"))
                                 : nullptr;
        // QML may take ownership of a parentless object returned from an invokable and garbage
        // collect it. Claiming it for C++ prevents that.
        if (dialog)
            QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
        return dialog;
    }
    // Starts showWarningOnce; warningResult becomes "true", "false" or "none" when it completes.
    Q_INVOKABLE void showWarning(const QString& message, const QString& key, const QString& title)
    {
        // Set before the coroutine starts, so a test can tell a dialog still waiting from one that
        // has completed.
        warningResult_ = QStringLiteral("pending");
        Q_EMIT changed();
        // Runs on after showWarning returns. The strings are parameters taken by value, so they
        // live as long as the coroutine; captures would be lost with the closure.
        [](ProfilesProbe* self, QString message, QString key, QString title) -> QCoro::Task<> {
            const std::optional<bool> result = co_await showWarningOnce(message, key, title, QStringLiteral("warning"));
            self->warningResult_ = result ? (*result ? QStringLiteral("true") : QStringLiteral("false"))
                                          : QStringLiteral("none");
            Q_EMIT self->changed();
        }(this, message, key, title);
    }

Q_SIGNALS:
    void changed();

private:
    static StorageProfile profile(const QString& bucket, qint64 lastUsed)
    {
        StorageProfile profile;
        profile.bucketName = bucket;
        profile.keyId = QStringLiteral("AKIA-") + bucket;
        profile.applicationKey = QStringLiteral("secret");
        profile.endpoint = QStringLiteral("http://127.0.0.1:9");
        profile.host = QStringLiteral("127.0.0.1");
        profile.port = 9;
        profile.useSSL = false;
        profile.lastUsed = lastUsed;
        return profile;
    }
    QCoro::Task<> removeStoredEverything()
    {
        co_await keyring_.remove(secureKeys::profiles);
        co_await keyring_.remove(secureKeys::credentials);
        // The session is emptied along with the keyring, or the previous test's profiles would
        // still be visible there.
        profileSession().setProfiles(std::nullopt);
        profileSession().setActiveProfile(std::nullopt);
        profileSession().setMasterEncryptionKey(std::nullopt);
    }

    AppSettings& settings_;
    MemorySecureStorage& keyring_;
    MemoryPreferences& preferences_;
    QStringList navigations_;
    QString warningResult_;
};

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    // Qt Quick Test calls this once the application object exists and before the QML engine does.
    // The environment is created first because the probe and the screens are built on it.
    void applicationAvailable()
    {
        registerAppRoutes();
        registerShellQmlTypes();
        env_ = std::make_unique<test::MemoryAppEnvironment>();
        probe_ = std::make_unique<ProfilesProbe>(env_->settings, env_->keyring, env_->preferences);
        router_ = std::make_unique<Router>(); // the app's router, for the screen's "add" button
        screens_ = std::make_unique<ProfilesScreens>(ProfilesScreens::Parts{
            env_->session, service_,
            [this] {
                // The probe is looked up when a location is reported, so the activation always
                // reaches the current one.
                return std::make_unique<test::ShellActivationSteps>(
                    env_->session, [this](const QString& location) { probe_->recordNavigation(location); });
            },
            nullptr, [this]() -> FeatureUsageReporter& { return reporter_; }});
        qmlRegisterSingletonInstance("Tessary.ProfilesProbe", 1, 0, "ProfilesProbe", probe_.get());
    }
    // The property is set before the test's QML loads, so its first bindings can already use it.
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->rootContext()->setContextProperty(QStringLiteral("profilesScreens"), screens_.get());
    }
    // The screens are destroyed before the environment whose session they were given.
    void cleanupTestCase()
    {
        screens_.reset();
        env_.reset();
    }

private:
    std::unique_ptr<test::MemoryAppEnvironment> env_;
    ProfileService service_;
    test::RecordingUsageReporter reporter_;
    std::unique_ptr<ProfilesScreens> screens_;
    std::unique_ptr<ProfilesProbe> probe_;
    std::unique_ptr<Router> router_;
};

QUICK_TEST_MAIN_WITH_SETUP(profiles_qml, Setup)

#include "Setup.moc"
