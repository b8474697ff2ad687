/*
 * Checks the app's start and stop from the first step to the last. Most tests run an AppRunner
 * inside the test process and read its trace of named steps, its services, the globals and the
 * printed state lines. What start-up should find, such as an active profile or a waiting queue,
 * has to be stored before startApp(). Queue loads and sync go on after start-up returns, so tests
 * wait for the step that ends them before judging the trace. The last tests launch the built
 * binary in a home of its own and judge its output and exit code.
 */
#include "AppRunnerFixture.h"
#include "account/BootstrapConfig.h"
#include "browser/listing/DriveState.h"
#include "browser/listing/StorageUsageStats.h"
#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "core/Services.h"
#include "platform/BoxStore.h"
#include "platform/NetworkReachability.h"
#include "platform/Platform.h"
#include "platform/Preferences.h"
#include "profiles/ProfileActivationSteps.h"
#include "platform/SecureStorage.h"
#include "shell/AppRoot.h"
#include "shell/AppRootScope.h"
#include "shell/AppRunner.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"
#include "support/Async.h"
#include "support/TestPeers.h"
#include "support/UploadPeers.h"
#include "sync/SyncEngine.h"
#include "sync/SyncFoldersState.h"
#include "sync/SyncRunner.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadRunner.h"

#include <QCoreApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

class StartUpTest : public test::AppRunnerFixture {
protected:
    // Has neither a managed user nor an encryption key, so on its own it doesn't start the account
    // service. Tests that need that service add the fields to their copy.
    static StorageProfile sampleProfile()
    {
        StorageProfile profile;
        profile.bucketName = "photos";
        profile.keyId = "AKIDEXAMPLE";
        profile.applicationKey = "secret-key";
        profile.endpoint = "https://s3.example.com";
        profile.host = "s3.example.com";
        profile.useSSL = true;
        profile.port = 443;
        profile.region = "us-east-1";
        return profile;
    }

    // Gives -1 for a step that didn't run. A "comes before" check alone would therefore pass for a
    // missing step, so it needs a lower bound beside it.
    qsizetype indexOf(const QString& step) const { return runner->trace().indexOf(step); }
};

TEST_F(StartUpTest, BuildsEveryServiceOnceInTheDocumentedOrder)
{
    startApp();

    // Compares just the first 23 steps, up to trayMenu. What follows runs in the background and is
    // awaited further down.
    EXPECT_EQ(runner->trace().mid(0, 23),
              (QStringList{"bindings", "appVersion", "AppSettings.load", "loadStoredProfiles", "ensureDerivedKey",
                           "appSettings", "mediaPlayer", "windowSetup", "BootstrapConfig", "boxStore", "adapter 4",
                           "adapter 3", "openStartupBoxes", "initLogging", "AppDirectories",
                           "NotificationService.init", "services", "providerTree", "appStateScope", "AppRoot",
                           "rootView", "lifecycleObserver", "trayMenu"}));
    Services& services = runner->services();
    // Lists what has really been built, which differs from the provider entries below.
    // InAppLogger, MediaGallery, PhotoGallery and ContentUploads are built without being entries,
    // and of the lazy entries only SyncFoldersState is here.
    EXPECT_EQ(services.buildOrder(),
              (QStringList{"AppSettings", "ProfileSession", "BootstrapConfig", "InAppLogger", "AppDirectories",
                           "NotificationService", "ProfileService", "DriveService", "SyncStateRepository",
                           "DownloadService", "UploadService", "SyncSettingsRepository", "TransferManager", "EntryCache", "SearchIndex",
                           "OfflineFilesStore", "SyncFoldersState", "SyncEngine", "SyncRunner", "MediaGallery", "PhotoGallery",
                           "DriveState", "ContentUploads"}));

    // The provider tree: 26 entries in order, the lazy ones unbuilt until looked up.
    const QStringList entries = services.entryNames();
    EXPECT_EQ(entries,
              (QStringList{"BootstrapConfig", "AppDirectories", "NotificationService", "ProfileService", "AppSettings",
                           "ProfileSession", "StorageUsageStats", "DriveService", "SyncStateRepository", "FeatureUsageReporter",
                           "HostedStorageClient", "DownloadService", "UploadService", "TransferManager", "EntryCache",
                           "SyncSettingsRepository", "SyncFoldersState", "SyncConflictsState", "OfflineFilesStore",
                           "SearchIndex", "PreviewState", "MoveCopyClipboard", "DriveState", "SyncEngine",
                           "SyncRunner", "ShareLinkState"}));
    const QStringList lazy{"StorageUsageStats", "FeatureUsageReporter", "HostedStorageClient", "SyncFoldersState",
                           "SyncConflictsState", "PreviewState", "MoveCopyClipboard", "ShareLinkState"};
    // Compares both ways: an entry missing from the list must not be lazy, and a listed one must
    // be.
    for (int i = 0; i < entries.size(); ++i)
        EXPECT_EQ(services.entryKinds()[i] == Services::Kind::Lazy, lazy.contains(entries[i])) << entries[i].toStdString();
    // Has to come before the first get(), because that lookup is what builds a lazy service. The
    // second get() must return the same object, so the name is in the build order once, at its
    // end.
    EXPECT_FALSE(services.isBuilt<StorageUsageStats>());
    StorageUsageStats& stats = services.get<StorageUsageStats>();
    EXPECT_EQ(&services.get<StorageUsageStats>(), &stats);
    EXPECT_EQ(services.buildOrder().last(), "StorageUsageStats");
    EXPECT_EQ(services.buildOrder().count("StorageUsageStats"), 1);
    // The lazy entry hands out the object that the sync runner already uses. A second instance
    // would let the interface and the sync see different folders.
    EXPECT_EQ(&services.get<SyncFoldersState>(), &services.get<SyncRunner>().foldersState());
    EXPECT_EQ(services.lookup("SyncFoldersState"), &services.get<SyncFoldersState>());

    // The built-in bootstrap text: its one locale and no menus.
    const BootstrapConfig& bootstrap = services.get<BootstrapConfig>();
    EXPECT_EQ(QStringList(bootstrap.locales.keyBegin(), bootstrap.locales.keyEnd()), QStringList{"en"});
    EXPECT_EQ(bootstrap.locales.value("en").name, "English");
    EXPECT_TRUE(bootstrap.menus.isEmpty());

    // Globals.
    EXPECT_EQ(&appSettings(), &services.get<AppSettings>());
    EXPECT_EQ(&profileSession(), &services.get<ProfileSession>());
    EXPECT_EQ(&transferManager(), &services.get<TransferManager>());
    EXPECT_EQ(appVersion(), QStringLiteral(TESSARY_VERSION));

    // What start-up leaves behind: the first run recorded, the start-up boxes open, the window
    // shown at its minimum size.
    EXPECT_EQ(preferences.boolValue("isFirstRun"), false);
    EXPECT_TRUE(BoxStore::instance().isBoxOpen("InAppLogger"));
    EXPECT_TRUE(BoxStore::instance().isBoxOpen("releaseInfoBox"));
    // value(0) gives null when no root object was loaded, and the cast passes the null on, so the
    // assertion stops the test before the window is used.
    auto* window = qobject_cast<QQuickWindow*>(runner->engine()->rootObjects().value(0));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->minimumSize(), QSize(740, 690));

    // Without a profile: no account start, the queue loads are skipped and the desktop sync
    // start (which does nothing) follows; no backup resume on the desktop.
    test::waitUntil([&] { return runner->trace().contains("restartSyncForProfile"); });
    EXPECT_FALSE(services.get<SyncRunner>().watchedProfileKey());
    EXPECT_FALSE(runner->trace().contains("initAccountService"));
    EXPECT_FALSE(runner->trace().contains("TransferManager.loadTransfers"));
    EXPECT_FALSE(runner->root()->scheduleBackupOnResume());
    EXPECT_FALSE(runner->scope()->isBackupServiceBuilt());
}

TEST_F(StartUpTest, QuitFlushesTheTransfersAndTearsDownInReverseOrder)
{
    startApp();
    Services& services = runner->services();
    // Written by the handlers below while the services are being destroyed, so it has to outlive
    // runner.reset().
    QStringList destroyed;
    // The destroyed signal comes from the object's own destructor, so the list holds the true
    // order of destruction. The name is captured by value because the parameter is gone by then.
    const auto watch = [&](QObject& object, const QString& name) {
        QObject::connect(&object, &QObject::destroyed, [&destroyed, name] { destroyed.append(name); });
    };
    watch(services.get<StorageUsageStats>(), "StorageUsageStats"); // lazy: built last
    watch(services.get<DriveState>(), "DriveState");
    watch(services.get<TransferManager>(), "TransferManager");
    watch(services.get<AppSettings>(), "AppSettings");

    testing::internal::CaptureStdout();
    test::run(runner->shutdown());
    const std::string out = testing::internal::GetCapturedStdout();

    EXPECT_NE(out.find("[APP STATE] detached"), std::string::npos);
    // The transfers are disposed of before the mounts are stopped, and nothing may follow these
    // two steps.
    EXPECT_EQ(runner->trace().mid(runner->trace().size() - 2), (QStringList{"TransferManager.dispose", "stopMounts"}));
    runner.reset();
    // Exactly the reverse of the build order: the lazy service was built last and goes first,
    // while the settings, built first, outlive the services that may use them.
    EXPECT_EQ(destroyed, (QStringList{"StorageUsageStats", "DriveState", "TransferManager", "AppSettings"}));
    // After teardown the accessors throw instead of handing out a pointer to a destroyed service.
    EXPECT_THROW(appSettings(), std::logic_error);
    EXPECT_THROW(transferManager(), std::logic_error);
}

TEST_F(StartUpTest, LifecycleChangesArePrintedAndKeptInTheAppState)
{
    startApp();
    AppStateScope& scope = *runner->scope();
    // Active is the value before any change has been reported. Qt's active state maps to Resumed,
    // as the end of this test shows.
    EXPECT_EQ(scope.appState(), AppStateEnum::Active);
    const std::pair<AppStateEnum, const char*> cases[] = {
        {AppStateEnum::Inactive, "[APP STATE] inactive\n"},
        {AppStateEnum::Paused, "[APP STATE] paused\n"},
        {AppStateEnum::Resumed, "[APP STATE] resumed\n"},
        {AppStateEnum::Detached, "[APP STATE] detached\n"},
    };
    for (const auto& [state, line] : cases) {
        // Captured anew for each state, so the output must be that one line and nothing else.
        testing::internal::CaptureStdout();
        runner->root()->onLifecycleChange(state);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
        EXPECT_EQ(scope.appState(), state);
    }
    EXPECT_EQ(lifecycleStateFor(Qt::ApplicationActive), AppStateEnum::Resumed);
    EXPECT_EQ(lifecycleStateFor(Qt::ApplicationSuspended), AppStateEnum::Paused);
}

// A managed profile saved by an older version (master key, no derived key): the account service
// starts before the boxes open, the key material is derived and saved, and the desktop sync starts
// only after the queue loads have finished.
TEST_F(StartUpTest, AnActiveManagedProfileStartsTheAccountServiceAndSyncsAfterTheLoads)
{
    StorageProfile profile = sampleProfile();
    profile.managedUserId = "6f1c0a52-3b7e-4c1d-9a8e-2f4b5c6d7e8f";
    // 32 key bytes in Base64, which makes 44 characters. No derived key is set, so start-up has to
    // make it.
    profile.encryptionKey = SecretBytes(QByteArray(32, 'k').toBase64());
    storeActiveProfile(profile);

    startApp();

    const qsizetype account = indexOf("initAccountService");
    // Rules out -1, which would otherwise satisfy the "before adapter 4" check below.
    ASSERT_GE(account, 0);
    EXPECT_GT(account, indexOf("boxStore"));
    EXPECT_LT(account, indexOf("adapter 4"));
    ASSERT_TRUE(profileSession().activeProfile().has_value());
    EXPECT_TRUE(profileSession().activeProfile()->hasDerivedKey());
    // Reads the stored credentials again, which shows that the derived key was saved and isn't
    // just in the session.
    EXPECT_TRUE(test::run(readActiveCredentials())->hasDerivedKey());

    // Each load once, then the sync: its watchers serve the active profile.
    test::waitUntil([&] { return runner->trace().contains("restartSyncForProfile"); });
    const QStringList profileWork{"TransferManager.loadTransfers", "TransferManager.loadWaitingQueue",
                                  "OfflineFilesStore.loadOfflineIds", "SyncRunner.startWatchers",
                                  "restartSyncForProfile"};
    QStringList ran = runner->trace();
    // Drops the unrelated steps that may fall in between. The comparison that follows then fails
    // on a missing step, a repeated one or a wrong order.
    ran.removeIf([&](const QString& step) { return !profileWork.contains(step); });
    EXPECT_EQ(ran, profileWork);
    // The watchers belong to the profile that was stored, not merely to some profile.
    EXPECT_EQ(runner->services().get<SyncRunner>().watchedProfileKey(), profileStorageKey(profile));
}

// Uploads a profile's waiting queue still held when the app last stopped start once its queues
// have loaded: at start-up, and when the profile is activated.
TEST_F(StartUpTest, UploadsLeftWaitingStartAfterTheQueueLoads)
{
    const test::S3Peer peer = test::S3Peer::get();
    // Uploads wait for a network, so the state is forced to up and the result doesn't depend on
    // the host's connection.
    NetworkReachability::instance().overrideForTesting(true);
    for (const bool atActivation : {false, true}) {
        SCOPED_TRACE(atActivation ? "at activation" : "at start-up");
        // A new bucket for each pass, so the object found at the end can't be left over from the
        // other one.
        const QString bucket = peer.freshBucket();
        const StorageProfile profile = peer.profile(bucket);
        const QString local = home.filePath(atActivation ? "activated.txt" : "started.txt");
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("left waiting");
        file.close();
        // The destination is a folder, so started.txt ends up under the key docs/started.txt.
        const LocalFileRef ref(local, UploadDestination::intoFolderKey(QStringLiteral("docs/")));
        const QString storedQueue =
            QString::fromStdString(nlohmann::ordered_json::array({UploadTransfer(ref, *ref.fingerprint, "0.9.0").toJson()}).dump());
        // Writes the queue straight into storage, as an earlier run would have left it. The box
        // name carries the profile's storage key, so the queue is found for this profile alone.
        const auto storeQueue = [&] {
            BoxStore::instance()
                .openBox("transferWaitingQueueBox_" + profileStorageKey(profile))
                .put("transferWaitingQueueKey", storedQueue);
        };

        if (atActivation) {
            // The queue is stored after start-up and before the activation, so the load begun by
            // startQueueLoads() is the one that finds it.
            startApp();
            storeQueue();
            profileSession().setActiveProfile(profile);
            runner->activationSteps()->startQueueLoads();
        } else {
            storeActiveProfile(profile);
            // The store has to be open at the app's data folder to take the queue, and is closed
            // again so that startApp() opens it itself and reads what was saved.
            BoxStore::instance().closeAll();
            BoxStore::instance().init(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
            storeQueue();
            BoxStore::instance().closeAll();
            startApp();
        }
        TransferManager& manager = runner->services().get<TransferManager>();
        // Until the run has ended, not only the upload: the app goes away next.
        test::waitUntil([&] {
            // Looked up again on each poll: the result is null until the queue has been loaded and
            // the transfer added.
            const AnyTransfer* found = manager.transfers().find(*ref.fingerprint);
            return found && transferBase(*found).status == TransferQueueStatus::completed &&
                   !manager.uploadRunner().isActive();
        });
        EXPECT_TRUE(manager.waitingQueue().isEmpty());
        // Asks the server itself, so a transfer that is merely marked as completed isn't enough.
        const auto head = nlohmann::json::parse(
            test::upload::awsHeadObject(peer, bucket, "docs/" + QFileInfo(local).fileName()).toStdString());
        // "left waiting" is 12 bytes long.
        EXPECT_EQ(head["ContentLength"], 12);
        // Ends this app before the next pass starts another one over the same process-wide stores.
        runner.reset();
    }
    NetworkReachability::instance().overrideForTesting(std::nullopt);
}

TEST_F(StartUpTest, AProfileWithoutManagedUserDoesNotStartTheAccountService)
{
    storeActiveProfile(sampleProfile());
    startApp();
    EXPECT_FALSE(runner->trace().contains("initAccountService"));
    // The profile was loaded and is active, so the account step is absent for want of a managed
    // user and not for want of a profile.
    EXPECT_EQ(profileSession().activeProfile()->bucketName, "photos");
}

TEST_F(StartUpTest, OnAndroidTheDesktopStepsAreSkippedAndTheRefreshRateFailureIsPrinted)
{
    // Set before startApp(), because the platform decides which steps are run.
    Platform::overrideForTesting(PlatformKind::Android);
    testing::internal::CaptureStdout();
    startApp();
    const std::string out = testing::internal::GetCapturedStdout();

    // The refresh rate can't be set on the test machine. The failure is printed and start-up
    // carries on, as the later AppDirectories step shows.
    EXPECT_NE(out.find("Error setting high refresh rate: "), std::string::npos) << out;
    for (const char* step : {"mediaPlayer", "windowSetup", "trayMenu"})
        EXPECT_FALSE(runner->trace().contains(step)) << step;
    // Also fails when the step is missing, since -1 can't be greater than the index of
    // initLogging.
    EXPECT_GT(indexOf("refreshRate"), indexOf("initLogging"));
    EXPECT_LT(indexOf("refreshRate"), indexOf("AppDirectories"));
}

TEST_F(StartUpTest, AFailingLoaderEndsStartUpAtThatStep)
{
    secureStorage.setFailing(true);
    // Built by hand, because here runApplication() is expected to throw.
    runner = std::make_unique<AppRunner>();
    EXPECT_THROW(test::run(runner->runApplication()), SecureStorageError);
    // The failing step is itself in the trace, so the last name tells where start-up ended.
    EXPECT_EQ(runner->trace().last(), "AppSettings.load");
    EXPECT_THROW(appSettings(), std::logic_error);
    // The failure comes before any interface exists, so there is no engine and the settings global
    // was never set.
    EXPECT_EQ(runner->engine(), nullptr);
    test::run(runner->shutdown()); // nothing to flush: completes at once
}

// The real app binary of this build tree.
QString appBinary()
{
    // Relative to the folder of the test executable: two levels up and then into app. The binary
    // has to be built first, which the callers assert.
    return QCoreApplication::applicationDirPath() + "/../../app/tessary";
}

// The app's environment for a process test: its own home and folders, offscreen, no crash reports.
QProcessEnvironment appEnvironment(const QTemporaryDir& home)
{
    // Starts from the real environment so that search paths stay usable, then moves home, data,
    // config and cache into the temporary folder to keep the user's own files out of reach. Only
    // paths are copied, so home must outlive the process.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_DATA_HOME", home.filePath("data"));
    env.insert("XDG_CONFIG_HOME", home.filePath("config"));
    env.insert("XDG_CACHE_HOME", home.filePath("cache"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.remove("TESSARY_CRASH_REPORT_DSN");
    return env;
}

// The real binary with no reachable keyring: the user gets the error window (closed here by the
// test switch), standard error names the problem and the process exits non-zero.
TEST(StartUpProcess, AMissingKeyringShowsTheErrorAndExitsNonZero)
{
    QTemporaryDir home;
    const QString binary = appBinary();
    ASSERT_TRUE(QFileInfo::exists(binary)) << binary.toStdString();
    QProcessEnvironment env = appEnvironment(home);
    // Nothing listens at this path in the new folder, so the session bus can't be reached even
    // when the host has a keyring running.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + home.filePath("no-bus"));
    // Closes the error window after 300 ms. With nobody there to close it, the process would
    // otherwise stay until the 60-second limit below.
    env.insert("TESSARY_FATAL_WINDOW_AUTOCLOSE_MS", "300");

    const auto result = test::runProcess(binary, {}, {}, env, 60000);

    // An ordinary exit with code 1, after the window has closed.
    EXPECT_EQ(result.exitCode, 1);
    const QString err = QString::fromUtf8(result.err);
    EXPECT_TRUE(err.contains("Tessary could not start: ")) << err.toStdString();
    EXPECT_TRUE(err.contains("keyring", Qt::CaseInsensitive)) << err.toStdString();
}

// A session logout sends SIGTERM: the started app quits through its orderly shutdown (the
// transfer queues are flushed) and exits 0, instead of dying with unsaved work.
TEST(StartUpProcess, TerminationSignalQuitsThroughTheOrderlyShutdown)
{
    QTemporaryDir home;
    const QString binary = appBinary();
    ASSERT_TRUE(QFileInfo::exists(binary)) << binary.toStdString();
    QProcessEnvironment env = appEnvironment(home);

    // Run directly and not through test::runProcess, because the signal has to be sent while the
    // app is still running.
    QProcess app;
    app.setProcessEnvironment(env);
    app.start(binary, {});
    ASSERT_TRUE(app.waitForStarted());
    QByteArray out;
    test::waitUntil([&] {
        // Appended and searched as a whole, since the line may arrive split over two reads.
        // Waiting for it makes sure that the signal meets an app that is up.
        out += app.readAllStandardOutput();
        return out.contains("[APP STATE] resumed");
    });
    // On Unix this sends SIGTERM, which a process can handle, unlike kill().
    app.terminate();
    ASSERT_TRUE(app.waitForFinished(30000));
    out += app.readAllStandardOutput();
    // A process ended by the signal itself would be reported as a crash exit, so this check and
    // the exit code together show that the app left by its own path.
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << app.readAllStandardError().toStdString();
    // Printed when the transfer queues are disposed of, so the exit didn't skip that part of the
    // shutdown.
    EXPECT_TRUE(out.contains("Transfer queue dispose")) << out.toStdString();
}

} // namespace
