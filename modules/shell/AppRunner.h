#pragma once

#include "account/AccountClient.h"
#include "account/AccountSession.h"
#include "account/ManagedLogin.h"
#include "shell/AppRunnerTrace.h"

#include <QObject>
#include <QCoro/QCoroTask>
#include <memory>

class QQmlApplicationEngine;
class QQuickWindow;

namespace tessary {

class AccountScreens;
class AppRoot;
class AppRootTranslations;
class AppSettings;
class ProfileSession;
class AppStateScope;
class BackupScreens;
class PicturesFolderGallery;
class DownloadService;
class DriveService;
class DriveState;
class EntryCache;
class NotificationService;
class OfflineFilesStore;
class ProfileActivationSteps;
class ProfileService;
class ProfilesScreens;
class SearchIndex;
class Services;
class ShellScreens;
class BrowserScreens;
class SyncScreens;
class SyncEngine;
class SyncFoldersState;
class SyncRunner;
class SyncSettingsRepository;
class SyncStateRepository;
class TransferManager;
class TransfersScreens;
class UploadService;
struct AppDirectories;
struct BrowserParts;
struct BootstrapConfig;

// The app runner: the start-up sequence that builds every long-lived service once, in a fixed
// order, hands them to the view through the provider tree, and starts the root view. Also the
// orderly end: shutdown() flushes what must survive the process before it exits.
class AppRunner : public QObject {
    Q_OBJECT
public:
    AppRunner();
    // Tears down the view first, then the root, the app-state scope and the services (in the
    // reverse of their build order), and clears the globals that pointed at them.
    ~AppRunner() override;

    // Completes once the root view has been handed to the view system. A failing awaited step
    // ends the sequence there and propagates.
    QCoro::Task<> runApplication();
    // Awaits the transfer manager's dispose (pending queue saves) and the end of the drive
    // mounts. Does nothing when start-up did not get as far as the services.
    QCoro::Task<> shutdown();

    const QStringList& trace() const { return trace_.steps; }
    Services& services() { return *services_; }
    BrowserParts& browserParts() { return *browserParts_; }
    AppStateScope* scope() const { return scope_.get(); }
    AppRoot* root() const { return root_.get(); }
    QQmlApplicationEngine* engine() const { return engine_.get(); }
    // The steps a profile is activated with, over the app's services; once the root view started.
    std::unique_ptr<ProfileActivationSteps> activationSteps();

private:
    QCoro::Task<> loadSettings();
    QCoro::Task<> loadBootstrapConfig(BootstrapConfig& config);
    void initBoxStore();
    void registerAdapters();
    QCoro::Task<> openStartupBoxes();
    void createServices();
    void buildProviderTree();
    void startRootView();
    void showMainWindow(QQuickWindow& window);

    // The objects start-up builds, as it builds them (the provider tree is registered from these
    // once they all exist).
    struct ServiceRefs {
        AppSettings* settings = nullptr;
        ProfileSession* session = nullptr;
        BootstrapConfig* bootstrapConfig = nullptr;
        AppDirectories* directories = nullptr;
        NotificationService* notifications = nullptr;
        ProfileService* profileService = nullptr;
        DriveService* driveService = nullptr;
        SyncStateRepository* syncStateRepository = nullptr;
        DownloadService* downloadService = nullptr;
        UploadService* uploadService = nullptr;
        SyncSettingsRepository* syncSettingsRepository = nullptr;
        TransferManager* transferManager = nullptr;
        PicturesFolderGallery* mediaGallery = nullptr;
        EntryCache* entryCache = nullptr;
        SearchIndex* searchIndex = nullptr;
        OfflineFilesStore* offlineFilesStore = nullptr;
        SyncFoldersState* syncFoldersState = nullptr;
        SyncEngine* syncEngine = nullptr;
        SyncRunner* syncRunner = nullptr;
        DriveState* driveState = nullptr;
    };

    StartupTrace trace_;
    std::unique_ptr<Services> services_;
    std::unique_ptr<AppRootTranslations> translations_;
    std::unique_ptr<AppStateScope> scope_;
    std::unique_ptr<AppRoot> root_;
    std::unique_ptr<ShellScreens> shellScreens_;
    std::unique_ptr<SyncScreens> syncScreens_;
    std::unique_ptr<ProfilesScreens> profilesScreens_;
    std::unique_ptr<AccountScreens> accountScreens_;
    std::unique_ptr<BrowserParts> browserParts_;
    std::unique_ptr<BrowserScreens> browserScreens_;
    std::unique_ptr<BackupScreens> backupScreens_;
    std::unique_ptr<TransfersScreens> transfersScreens_;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    AccountClient accountClient_; // the hosted account service's client, for the whole run
    std::unique_ptr<ManagedLogin> managedLogin_;     // the managed-profile login, once the session is loaded
    std::unique_ptr<AccountSession> accountSession_; // what the profile screens see of the account
    ServiceRefs refs_;
    bool loggingStarted_ = false;
    bool shutDown_ = false;
};

} // namespace tessary
