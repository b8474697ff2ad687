/*
 * Starts the app, wires its parts together and takes them down again. Start-up is one coroutine
 * that loads settings and profiles, opens the boxes, creates the services in dependency order,
 * registers them for lookup and finally builds the screens and loads the QML window. The services
 * object owns what is created through it, while refs_ keeps plain pointers for the later steps, so
 * those steps rely on the earlier ones having run. Parts built on first use are passed around as
 * getters. Shutdown awaits the transfers, and the destructor then drops users before the things
 * they use.
 */
#include "shell/AppRunner.h"

#include "account/AccountScreens.h"
#include "account/AccountService.h"
#include "account/BootstrapConfig.h"
#include "account/EnrolmentReporter.h"
#include "account/HostedStorageClient.h"
#include "account/ManagedLogin.h"
#include "account/SignOut.h"
#include "backup/BackupScreens.h"
#include "backup/HiveUploadedAssets.h"
#include "browser/actions/EntryDownloads.h"
#include "browser/uploads/ContentUploads.h"
#include "browser/listing/DriveService.h"
#include "browser/listing/DevicePhotoGallery.h"
#include "browser/listing/DriveState.h"
#include "browser/BrowserQmlTypes.h"
#include "browser/listing/BrowserParts.h"
#include "browser/screens/BrowserScreens.h"
#include "browser/listing/EntryCache.h"
#include "browser/editing/MoveCopyClipboard.h"
#include "browser/preview/PreviewSeams.h"
#include "browser/preview/PreviewCacheManager.h"
#include "browser/preview/PreviewState.h"
#include "browser/search/SearchIndex.h"
#include "browser/share/ShareLinkState.h"
#include "browser/listing/StorageUsageStats.h"
#include "core/AppDirectories.h"
#include "core/AppGlobals.h"
#include "core/AppRootTranslations.h"
#include "core/AppSettings.h"
#include "core/CrashReporter.h"
#include "core/InAppLogger.h"
#include "core/NotificationService.h"
#include "core/Router.h"
#include "core/Services.h"
#include "platform/BoxStore.h"
#include "platform/GalleryImageProvider.h"
#include "platform/PicturesFolderGallery.h"
#include "platform/Platform.h"
#include "profiles/AccountAccess.h"
#include "profiles/ProfileService.h"
#include "profiles/ProfilesScreens.h"
#include "shell/AppActivationSteps.h"
#include "shell/AppRoutes.h"
#include "shell/AppRoot.h"
#include "shell/AppRootScope.h"
#include "shell/AppRunnerSeams.h"
#include "shell/AppShell.h"
#include "shell/ShellScreens.h"
#include "shell/ShellQmlTypes.h"
#include "shell/TransferFeedback.h"
#include "storage/AppError.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"
#include "sync/SyncConflictsState.h"
#include "sync/SyncScreens.h"
#include "sync/SyncEngine.h"
#include "sync/SyncFoldersState.h"
#include "sync/SyncRunner.h"
#include "sync/SyncSettingsRepository.h"
#include "sync/SyncStateRepository.h"
#include "transfers/DownloadPaths.h"
#include "transfers/DownloadService.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/TransferManager.h"
#include "transfers/TransfersScreens.h"
#include "transfers/UploadService.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QStandardPaths>
#include <cstdio>
#include <stdexcept>

namespace tessary {

namespace {

// One constant for opening and closing, so the destructor closes the same box that
// openStartupBoxes opened.
const QString releaseInfoBoxName = QStringLiteral("releaseInfoBox");

// The configuration built into the app. Only the locale list has an effect: the reader ignores
// the themes and settings, and there are no menus.
const char* const builtInBootstrapText = R"json({
  "themes": {
    "light": {"id": 2, "name": "Light", "is_dark": false, "default_light": true, "default_dark": false,
              "user_id": 1, "created_at": "2022-09-17T16:04:01.000000Z", "updated_at": "2022-09-17T16:04:01.000000Z"},
    "dark": {"id": 1, "name": "Dark", "is_dark": true, "default_light": false, "default_dark": true,
             "user_id": 1, "created_at": "2022-09-17T16:04:01.000000Z", "updated_at": "2022-09-17T16:04:01.000000Z"}
  },
  "user": null,
  "settings": {"social.google.enable": false},
  "locales": [
    {"id": 1, "name": "English", "language": "en",
     "created_at": "2022-09-17T16:04:01.000000Z", "updated_at": "2022-09-17T16:46:12.000000Z"}
  ]
})json";

// The drawer's sign-out once confirmed. Takes the objects, not the drawer: the drawer closes (and
// its state goes) while this runs.
QCoro::Task<> signOutOfApp(Services& services, AppStateScope& scope, AppRoot& root, AccountClient& accountClient)
{
    // The steps live in the coroutine's frame, so they last across the await below. The parameters
    // are references, so the runner's objects must outlive the whole sign-out.
    AppActivationSteps steps(services, scope, root, accountClient, navigateLater);
    co_await signOutToS3Login(steps, accountClient, services.get<TransferManager>(), services.get<OfflineFilesStore>());
    // Sent only after the sign-out has finished; if it throws, no notification goes out.
    AppShell::instance().notifyProfileChanged();
}

} // namespace

// Only the empty services container exists after construction; everything else is created by
// runApplication. A runner that never started can therefore be destroyed, with the resets below
// acting on null pointers.
AppRunner::AppRunner() : services_(std::make_unique<Services>()) {}

AppRunner::~AppRunner()
{
    // The engine goes first because its QML context holds plain pointers to the screens, the root,
    // the scope and the services. Its bindings must be gone before those objects are.
    engine_.reset();
    shellScreens_.reset();
    syncScreens_.reset();
    profilesScreens_.reset();
    accountScreens_.reset();
    // The browser screens were built from browserParts_, so they are dropped before it.
    browserScreens_.reset();
    browserParts_.reset();
    backupScreens_.reset();
    transfersScreens_.reset();
    // AppRoot was given the scope and the services by reference, so it goes before both.
    root_.reset();
    scope_.reset();
    // The logger belongs to the services, so logging stops while it still exists. The flag covers
    // a start-up that failed before initLogging had finished.
    if (loggingStarted_)
        stopLogging();
    // The three globals point at objects the services own. Clearing them before services_ is reset
    // keeps them from pointing at destroyed objects, which matters when the process lives on and
    // another runner starts.
    setTransferManager(nullptr);
    setProfileSession(nullptr);
    setAppSettings(nullptr);
    services_.reset();
    translations_.reset();
    // The log box closes after logging has stopped and the logger is gone. The box store is shared
    // by the process, so its boxes are closed by name here instead of going with the runner.
    BoxStore::instance().closeBox(inAppLoggerBoxName);
    BoxStore::instance().closeBox(releaseInfoBoxName);
}

// Runs the numbered steps strictly in order, and an exception that a step doesn't catch ends the
// start-up. What was built until then stays in the members, and the destructor copes with such a
// partial state. Each step leaves a name in trace_ once it is through, so the trace shows how far
// start-up got.
QCoro::Task<> AppRunner::runApplication()
{
    // 1. The view system's bindings: every platform service below needs the application object.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw std::logic_error("Start-up needs the GUI application object");
    trace_.record(QStringLiteral("bindings"));

    // 2. The package version.
    setAppVersion(QCoreApplication::applicationVersion().isEmpty() ? QStringLiteral(TESSARY_VERSION)
                                                                    : QCoreApplication::applicationVersion());
    // The version set on the application object wins; the compiled-in TESSARY_VERSION is used only
    // when that one is empty.
    trace_.record(QStringLiteral("appVersion"));

    // 3. Settings and the stored profiles.
    co_await loadSettings();

    // 4-6. Desktop media player and window, URL scheme.
    if (Platform::playsMediaThroughMpv()) {
        initMediaPlayer();
        trace_.record(QStringLiteral("mediaPlayer"));
    }
    if (Platform::registersUrlScheme()) {
        // Not awaited, so start-up goes on while the registration may still be running. The trace
        // entry marks that it was started, not that it succeeded.
        startReported(QStringLiteral("Registering the URL scheme"), registerUrlScheme());
        trace_.record(QStringLiteral("urlScheme"));
    }
    if (Platform::hasResizableWindow())
        trace_.record(QStringLiteral("windowSetup")); // applied when the root window exists (showMainWindow)

    // 7. Bootstrap configuration.
    refs_.bootstrapConfig = &services_->own(QStringLiteral("BootstrapConfig"), std::make_unique<BootstrapConfig>());
    // The configuration is owned by the services and already reachable through refs_ before it is
    // filled; AppRoot receives it in startRootView.
    co_await loadBootstrapConfig(*refs_.bootstrapConfig);

    // 8. Box store.
    if (Platform::hasLocalAppFolders())
        initBoxStore();

    // 9. Managed accounts start the account service without waiting for it.
    managedLogin_ = std::make_unique<ManagedLogin>(
        accountClient_, [this]() -> const HostedStorageClient& { return services_->get<HostedStorageClient>(); },
        *refs_.session);
    // The managed login above takes a getter for the HostedStorageClient because that entry is
    // registered only in buildProviderTree. The getter must not be called before then. The session
    // it is given was loaded in step 3.
    accountSession_ = std::make_unique<AccountSession>(accountClient_, *managedLogin_);
    // The profiles were loaded in step 3, so the active one is known here. With no active profile,
    // or one without a managedUserId, the account service isn't started at this point.
    if (const auto profile = activeProfileOrNull(); profile && profile->managedUserId) {
        startReported(QStringLiteral("Account service start"), initAccountService(accountClient_));
        trace_.record(QStringLiteral("initAccountService"));
    }

    // 10-12. Record adapters, start-up boxes and translations, the log store.
    registerAdapters();
    // Comes after registerAdapters, so the log box is opened with the adapter for its message type
    // already in the store.
    co_await openStartupBoxes();
    auto& logger = services_->own(QStringLiteral("InAppLogger"), std::make_unique<InAppLogger>());
    initLogging(logger);
    // Set only after initLogging returns: if it throws, the destructor doesn't call stopLogging
    // for logging that never began.
    loggingStarted_ = true;
    trace_.record(QStringLiteral("initLogging"));

    // 13. Android's display refresh rate: best effort.
    if (Platform::hasSelectableRefreshRate()) {
        // An exception from the refresh rate call is printed and dropped, so the app starts at
        // whatever rate the display already has.
        try {
            selectHighRefreshRate();
            std::printf("Enabled high refresh mode\n");
        } catch (const std::exception& error) {
            std::printf("Error setting high refresh rate: %s\n", error.what());
        }
        // Flushing pushes the line out at once even where standard output is buffered, so it isn't
        // lost if the process ends abruptly.
        std::fflush(stdout);
        trace_.record(QStringLiteral("refreshRate"));
    }

    // 14. App directories.
    refs_.directories = &services_->own(QStringLiteral("AppDirectories"), std::make_unique<AppDirectories>());
    // Without local app folders the object exists but stays uninitialised. The services can still
    // take it by reference, and createServices tests its data entry before using the path.
    if (Platform::hasLocalAppFolders())
        co_await initAppDirectories(*refs_.directories);
    trace_.record(QStringLiteral("AppDirectories"));

    // 15-17. The services.
    createServices();

    // 18. The desktop sync start moved to the root state's start, after the queue loads.

    // 19. Provider tree, app-state scope, AppRoot, the root view.
    buildProviderTree();
    // Comes last because it reads most of refs_ and hands out getters for the lazy entries that
    // buildProviderTree has just registered.
    startRootView();
}

QCoro::Task<> AppRunner::loadSettings()
{
    // Both objects go to the services before the first await, so they are owned even if loading
    // fails. The pointers in refs_ stay valid until services_ is reset.
    auto& settings = services_->own(QStringLiteral("AppSettings"), std::make_unique<AppSettings>());
    refs_.settings = &settings;
    auto& session = services_->own(QStringLiteral("ProfileSession"), std::make_unique<ProfileSession>());
    refs_.session = &session;
    co_await settings.load();
    trace_.record(QStringLiteral("AppSettings.load"));
    // Fills the session that ensureDerivedKey works on next, so these two awaits can't be swapped.
    co_await loadStoredProfiles(session);
    trace_.record(QStringLiteral("loadStoredProfiles"));
    co_await ProfileService::ensureDerivedKey(session);
    trace_.record(QStringLiteral("ensureDerivedKey"));
    // The globals are set only after all three loads are done, so code that uses them never meets
    // half-loaded settings or profiles. If a load throws, they are left untouched.
    setAppSettings(&settings);
    setProfileSession(&session);
    trace_.record(QStringLiteral("appSettings"));
}

// Parses the built-in text and indexes its locales and menus. For the text above that means one
// locale, English with language en, and no menus.
QCoro::Task<> AppRunner::loadBootstrapConfig(BootstrapConfig& config)
{
    // Set outside the try block, so the name is there even when reading the data fails.
    config.appName = QCoreApplication::applicationName();
    try {
        const auto json = nlohmann::ordered_json::parse(builtInBootstrapText);
        const BootstrapData data = BootstrapData::fromResponse(json);
        // Locales are indexed before menus, so an AppError raised by the menus leaves the locales
        // in place.
        config.indexLocales(data.locales);
        config.indexMenus(data.menus);
    } catch (const AppError&) {
        // The configuration keeps what was filled so far; any other error ends start-up.
    }
    trace_.record(QStringLiteral("BootstrapConfig"));
    // Nothing is awaited here; the co_return is what makes this function a coroutine, so the
    // caller can await it like the other loading steps.
    co_return;
}

void AppRunner::initBoxStore()
{
    // Qt derives this path from the organisation and application names, so those must be set
    // before start-up. It returns an empty string when no location can be determined.
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (directory.isEmpty())
        throw std::runtime_error("The application-support directory is not available");
    // Must come before openStartupBoxes, which opens its boxes in this same store.
    BoxStore::instance().init(directory);
    trace_.record(QStringLiteral("boxStore"));
}

void AppRunner::registerAdapters()
{
    // The box store is process-wide; a second start-up in the same process (tests) finds them.
    BoxStore& store = BoxStore::instance();
    // Each adapter is checked separately, so a store that knows only one of them still gets the
    // other.
    if (!store.isAdapterRegistered(HiveUploadedAssets::typeId))
        store.registerAdapter<HiveUploadedAssets>(HiveUploadedAssets::typeId,
                                                  std::make_unique<HiveUploadedAssetsAdapter>());
    // Recorded whether the adapter was added now or found, so the trace reads the same in a second
    // start-up.
    trace_.record(QStringLiteral("adapter 4"));
    if (!store.isAdapterRegistered(InAppLoggerMessage::typeId))
        store.registerAdapter<InAppLoggerMessage>(InAppLoggerMessage::typeId,
                                                  std::make_unique<InAppLoggerMessageAdapter>());
    trace_.record(QStringLiteral("adapter 3"));
}

QCoro::Task<> AppRunner::openStartupBoxes()
{
    // The destructor closes these two boxes by the same names.
    BoxStore::instance().openBox(inAppLoggerBoxName);
    BoxStore::instance().openBox(releaseInfoBoxName);
    // Kept as a member because startRootView takes the background notification's title from it, so
    // the await below must finish before the scope is built.
    translations_ = std::make_unique<AppRootTranslations>();
    co_await translations_->init();
    trace_.record(QStringLiteral("openStartupBoxes"));
}

// Creates the services in dependency order: each constructor dereferences pointers that earlier
// lines put in refs_, so moving a line up can dereference a null pointer. The services object owns
// the instances and refs_ only points at them. Needs the settings, session and directories from
// the earlier steps.
void AppRunner::createServices()
{
    Services& s = *services_;
    ServiceRefs& r = refs_;
    r.notifications = &s.own(QStringLiteral("NotificationService"), std::make_unique<NotificationService>());
    // Initialised before the transfer manager receives it below.
    r.notifications->init();
    trace_.record(QStringLiteral("NotificationService.init"));

    r.profileService = &s.own(QStringLiteral("ProfileService"), std::make_unique<ProfileService>());
    r.driveService = &s.own(QStringLiteral("DriveService"), std::make_unique<DriveService>());
    r.syncStateRepository = &s.own(QStringLiteral("SyncStateRepository"),
                                   std::make_unique<SyncStateRepository>(*r.directories));
    // Takes a getter for the usage reporter because that entry is registered later, in
    // buildProviderTree, and is built at its first use. Fetching it here would be too early.
    r.downloadService = &s.own(QStringLiteral("DownloadService"),
                               std::make_unique<DownloadService>(*r.session, [this]() -> FeatureUsageReporter& {
                                   return services_->get<FeatureUsageReporter>();
                               }));
    r.uploadService = &s.own(QStringLiteral("UploadService"),
                             std::make_unique<UploadService>());
    r.syncSettingsRepository = &s.own(QStringLiteral("SyncSettingsRepository"),
                                      std::make_unique<SyncSettingsRepository>(*r.directories));
    r.transferManager = &s.own(QStringLiteral("TransferManager"),
                               std::make_unique<TransferManager>(*r.notifications, *r.downloadService,
                                                                 *r.uploadService, *r.session));
    // Publishes the manager for code that uses the global accessor, such as
    // AppStateScope::transferManagerHolder. The destructor clears it before the services go.
    setTransferManager(r.transferManager);

    r.entryCache = &s.own(QStringLiteral("EntryCache"), std::make_unique<EntryCache>());
    r.searchIndex = &s.own(QStringLiteral("SearchIndex"), std::make_unique<SearchIndex>(*r.directories));
    // The store doesn't download by itself: it gets a callback that queues the file with the
    // transfer manager under the offline type. The callback copies the plain manager pointer,
    // which the services keep alive.
    r.offlineFilesStore = &s.own(QStringLiteral("OfflineFilesStore"),
                                 std::make_unique<OfflineFilesStore>(
                                     *r.directories, *r.session, *r.transferManager,
                                     [manager = r.transferManager](RemoteEntry entry, QString path) {
                                         return manager->downloadFile(std::move(entry), false, std::move(path),
                                                                      FileTransferType::offline);
                                     }));
    // A download restored after a restart is found again among the places downloads write to.
    r.transferManager->setDownloadPlaces([store = r.offlineFilesStore, session = r.session](const RemoteEntry& entry) {
        // Collects the candidate places, the download folder's first and the offline file's last.
        // With a download folder but no active profile only the folder's places are returned, and
        // with neither the list is empty. Folder and profile are read at each call, so a profile
        // switch takes effect at once.
        QList<DownloadPlace> places;
        if (const std::optional<QString> folder = deviceDownloadFolder())
            places = downloadFolderPlaces(*folder, entry);
        if (const std::optional<StorageProfile>& profile = session->activeProfile())
            places.append({store->offlineFilePath(entry, *profile), FileTransferType::offline});
        return places;
    });
    // Created before the sync runner, which works on this same instance; the lazy entry in
    // buildProviderTree hands it out again instead of making a second one.
    r.syncFoldersState = &s.own(QStringLiteral("SyncFoldersState"),
                                std::make_unique<SyncFoldersState>(*r.syncSettingsRepository));
    r.syncEngine = &s.own(QStringLiteral("SyncEngine"),
                          std::make_unique<SyncEngine>(*r.syncStateRepository, *r.syncSettingsRepository,
                                                       *r.transferManager, *r.session));
    // The sync parts build on one another: the engine uses the repositories and the transfer
    // manager, and the runner uses the engine and the folders state.
    r.syncRunner = &s.own(QStringLiteral("SyncRunner"),
                          std::make_unique<SyncRunner>(*r.syncSettingsRepository, *r.syncFoldersState, *r.syncEngine,
                                                       *r.session));
    // Emitted as the upload's key is read with the active profile, which is then the one it belongs to.
    QObject::connect(r.transferManager, &TransferManager::syncedPathUploaded, r.syncRunner,
                     [runner = r.syncRunner, session = r.session](const QString& objectKey) {
                         // Without an active profile the upload triggers no sync. Otherwise the
                         // sync is started and not awaited, so the signal's emitter isn't held up.
                         // The runner is the connection's context object, so the connection ends
                         // when the runner is destroyed.
                         if (const std::optional<StorageProfile>& profile = session->activeProfile())
                             startReported(QStringLiteral("The sync of the uploaded path"),
                                           runner->syncAffectedPairs(*profile, objectKey));
                     });
    // The platform gallery is kept in refs_ because the app-state scope and the image provider use
    // it too. The wrapper on the next line serves the drive state.
    r.mediaGallery = &s.own(QStringLiteral("MediaGallery"), std::make_unique<PicturesFolderGallery>());
    auto& gallery = s.own(QStringLiteral("PhotoGallery"), std::make_unique<DevicePhotoGallery>(*r.mediaGallery));
    // Depends on nearly everything above, including the sync runner. Its callback returns the
    // runner's task to the drive state, where the upload handler above passes it to startReported.
    r.driveState = &s.own(QStringLiteral("DriveState"),
                          std::make_unique<DriveState>(*r.driveService, *r.entryCache, *r.searchIndex,
                                                       *r.offlineFilesStore, *r.settings, *r.session,
                                                       *r.transferManager, gallery,
                                                       [runner = r.syncRunner](StorageProfile profile, QString objectKey) {
                                                           return runner->syncAffectedPairs(std::move(profile),
                                                                                            std::move(objectKey));
                                                       }));
    // An Android folder import copies its documents below the data folder; nothing makes the
    // folder on other platforms, which never import that way.
    const QString importCopies = r.directories->data ? r.directories->data->path + QStringLiteral("/imports") : QString();
    // A data path of /x/data gives /x/data/imports as the copies' folder, and without a data
    // folder the string is null. The usage reporter is again fetched through a getter, as its
    // entry isn't registered yet.
    s.own(QStringLiteral("ContentUploads"),
          std::make_unique<ContentUploads>(*r.driveState, *r.transferManager, *r.session,
                                           [&s]() -> FeatureUsageReporter& { return s.get<FeatureUsageReporter>(); },
                                           ContentPickers::ofPlatform(), importCopies));
    if (Platform::hasLocalAppFolders())
        initPreviewCacheDirectory();
    // Set afterwards because the objects depend on each other in a circle: the drive state needs
    // the runner, the runner needs the engine, and the engine must tell the drive state about
    // removed entries. The handler closes that circle once all of them exist.
    r.syncEngine->setRemovedEntriesHandler([state = r.driveState](const QStringList& objectKeys) {
        state->removeEntriesFromListing(objectKeys, true);
    });
    // The browser's lazy parts are the provider tree's entries, so each is still built once.
    browserParts_ = std::make_unique<BrowserParts>(BrowserParts{
        *r.driveState, *r.entryCache, *r.searchIndex, *r.offlineFilesStore, *r.transferManager, *r.session, *r.settings,
        *r.directories, [&s]() -> MoveCopyClipboard& { return s.get<MoveCopyClipboard>(); },
        [&s]() -> PreviewState& { return s.get<PreviewState>(); }, [&s]() -> ShareLinkState& { return s.get<ShareLinkState>(); },
        [&s]() -> FeatureUsageReporter& { return s.get<FeatureUsageReporter>(); },
        [&s]() -> ContentUploads& { return s.get<ContentUploads>(); }, {}});
    // The parts include getters for entries that buildProviderTree has yet to register, so nothing
    // may call those getters during this step.
    installPreviewSeams(*browserParts_);
    trace_.record(QStringLiteral("services"));
}

// Registers everything the services object can look up. Objects that exist already are provided as
// values, the others as functions that build them when first asked for. Those functions copy refs_
// as it is now, so its pointers must all be set before this runs.
void AppRunner::buildProviderTree()
{
    Services& s = *services_;
    const ServiceRefs& r = refs_;
    s.provideValue(QStringLiteral("BootstrapConfig"), *r.bootstrapConfig);
    s.provideValue(QStringLiteral("AppDirectories"), *r.directories);
    s.provideValue(QStringLiteral("NotificationService"), *r.notifications);
    s.provideValue(QStringLiteral("ProfileService"), *r.profileService);
    s.provideValue(QStringLiteral("AppSettings"), *r.settings);
    s.provideValue(QStringLiteral("ProfileSession"), *r.session);
    // Typical of the lazy entries: the function creates the object, gives it to the services to
    // own and returns a reference, so the owner is the same as for the services made in
    // createServices.
    s.provideLazy<StorageUsageStats>(QStringLiteral("StorageUsageStats"), [&s, r]() -> StorageUsageStats& {
        return s.own(QStringLiteral("StorageUsageStats"), std::make_unique<StorageUsageStats>(*r.driveService, *r.session));
    });
    s.provideValue(QStringLiteral("DriveService"), *r.driveService);
    s.provideValue(QStringLiteral("SyncStateRepository"), *r.syncStateRepository);
    // Registered under the base type, so users ask for a FeatureUsageReporter and receive an
    // EnrolmentReporter without knowing it.
    s.provideLazy<FeatureUsageReporter>(QStringLiteral("FeatureUsageReporter"), [&s, r]() -> FeatureUsageReporter& {
        return s.own(QStringLiteral("FeatureUsageReporter"), std::make_unique<EnrolmentReporter>(*r.settings));
    });
    // This is the entry the managed login's getter asks for; from here on that getter can be used.
    s.provideLazy<HostedStorageClient>(QStringLiteral("HostedStorageClient"), [&s, r]() -> HostedStorageClient& {
        return s.own(QStringLiteral("HostedStorageClient"), std::make_unique<HostedStorageClient>(*r.settings));
    });
    s.provideValue(QStringLiteral("DownloadService"), *r.downloadService);
    s.provideValue(QStringLiteral("UploadService"), *r.uploadService);
    s.provideValue(QStringLiteral("TransferManager"), *r.transferManager);
    s.provideValue(QStringLiteral("EntryCache"), *r.entryCache);
    s.provideValue(QStringLiteral("SyncSettingsRepository"), *r.syncSettingsRepository);
    // The very object the sync runner was given.
    s.provideLazy<SyncFoldersState>(QStringLiteral("SyncFoldersState"),
                                    [r]() -> SyncFoldersState& { return *r.syncFoldersState; });
    s.provideLazy<SyncConflictsState>(QStringLiteral("SyncConflictsState"), [&s, r]() -> SyncConflictsState& {
        return s.own(QStringLiteral("SyncConflictsState"), std::make_unique<SyncConflictsState>(*r.syncStateRepository));
    });
    s.provideValue(QStringLiteral("OfflineFilesStore"), *r.offlineFilesStore);
    s.provideValue(QStringLiteral("SearchIndex"), *r.searchIndex);
    // The usage reporter stays behind a getter here as well, so building the preview state doesn't
    // build the reporter with it.
    s.provideLazy<PreviewState>(QStringLiteral("PreviewState"), [&s, r]() -> PreviewState& {
        return s.own(QStringLiteral("PreviewState"),
                     std::make_unique<PreviewState>(*r.offlineFilesStore, *r.directories, *r.driveService, *r.session,
                                                    [&s]() -> FeatureUsageReporter& { return s.get<FeatureUsageReporter>(); }));
    });
    s.provideLazy<MoveCopyClipboard>(QStringLiteral("MoveCopyClipboard"), [&s, r]() -> MoveCopyClipboard& {
        return s.own(QStringLiteral("MoveCopyClipboard"), std::make_unique<MoveCopyClipboard>(*r.driveState));
    });
    s.provideValue(QStringLiteral("DriveState"), *r.driveState);
    s.provideValue(QStringLiteral("SyncEngine"), *r.syncEngine);
    s.provideValue(QStringLiteral("SyncRunner"), *r.syncRunner);
    s.provideLazy<ShareLinkState>(QStringLiteral("ShareLinkState"), [&s]() -> ShareLinkState& {
        return s.own(QStringLiteral("ShareLinkState"), std::make_unique<ShareLinkState>());
    });
    // The feedback needs only the transfer manager and the session, both long since created. It is
    // connected before the root view exists and thus before the root's start.
    connectTransferFeedback(*r.transferManager, *r.session);
    connectZipDownloadFeedback(*r.transferManager);
    trace_.record(QStringLiteral("providerTree"));
}

// Builds the scope, the root, the screens and the engine, then shows the window. The order follows
// the dependencies: the root needs the scope, the screens need the root or the services, and the
// QML needs them all as context properties. The destructor takes the same objects down with the
// engine first.
void AppRunner::startRootView()
{
    // The table must be full before AppRoot is built below, as the router belongs to the root.
    registerAppRoutes();
    scope_ = std::make_unique<AppStateScope>(
        translations_->text(QStringLiteral("backup_background_service_default_notification")), *refs_.mediaGallery);
    trace_.record(QStringLiteral("appStateScope"));
    root_ = std::make_unique<AppRoot>(*refs_.bootstrapConfig, *refs_.profileService, *services_, *scope_, trace_);
    // Installed before the QML is loaded, so the managed login's redirects are in place when the
    // window starts to navigate.
    root_->router()->setRedirectHooks(managedLogin_->redirectHooks());
    trace_.record(QStringLiteral("AppRoot"));
    registerShellQmlTypes();
    // The sign-out callback captures the runner and reads scope_ and root_ only when it is called.
    // The destructor drops these screens before either of them.
    shellScreens_ = std::make_unique<ShellScreens>(*services_, emptyPreviewCache, [this] {
        return signOutOfApp(*services_, *scope_, *root_, accountClient_);
    }, accountSession_.get());

    // The conflicts state and the usage reporter are lazy entries, so they go in as getters;
    // creating the sync screens at start-up doesn't build them.
    syncScreens_ = std::make_unique<SyncScreens>(SyncScreens::Parts{
        *refs_.session, *refs_.syncSettingsRepository, *refs_.syncStateRepository, *refs_.syncFoldersState,
        *refs_.syncRunner, *refs_.syncEngine, [this]() -> SyncConflictsState& { return services_->get<SyncConflictsState>(); },
        [this]() -> FeatureUsageReporter& { return services_->get<FeatureUsageReporter>(); }});

    // The backup objects go in as getters, so desktop start-up doesn't build the mobile-only
    // services. They come into being when a backup screen first asks.
    backupScreens_ = std::make_unique<BackupScreens>(BackupScreens::Parts{
        [this]() -> BackupService& { return scope_->backupService(); },
        [this]() -> BackupItemSetNotifier& { return scope_->backupItems(); }, *refs_.driveState,
        [this]() -> FeatureUsageReporter& { return services_->get<FeatureUsageReporter>(); }});

    transfersScreens_ = std::make_unique<TransfersScreens>(TransfersScreens::Parts{*refs_.transferManager});

    // Receives a factory instead of one steps object, so each activation can work with its own.
    profilesScreens_ = std::make_unique<ProfilesScreens>(ProfilesScreens::Parts{
        *refs_.session, *refs_.profileService, [this] { return activationSteps(); }, accountSession_.get(),
        [this]() -> FeatureUsageReporter& { return services_->get<FeatureUsageReporter>(); }});
    accountScreens_ = std::make_unique<AccountScreens>(AccountScreens::Parts{
        accountClient_, *managedLogin_, *refs_.session, *refs_.profileService, [this] { return activationSteps(); },
        [this]() -> TransferManager& { return *refs_.transferManager; },
        [this]() -> OfflineFilesStore& { return *refs_.offlineFilesStore; }});
    // Copies nothing from refs_ directly: what the browser screens use comes through
    // browserParts_, which createServices filled.
    browserScreens_ = std::make_unique<BrowserScreens>(*browserParts_);

    engine_ = std::make_unique<QQmlApplicationEngine>();
    // Done before load, so the engine is already prepared when the first QML file is read.
    prepareEngineForBrowser(*engine_);
    QQmlContext* context = engine_->rootContext();
    // All names are set before load because the bindings look them up while the components are
    // created. The context doesn't own these objects; they remain with the runner and the
    // services.
    context->setContextProperty(QStringLiteral("services"), services_.get());
    context->setContextProperty(QStringLiteral("appSettings"), refs_.settings);
    context->setContextProperty(QStringLiteral("shellScreens"), shellScreens_.get());
    context->setContextProperty(QStringLiteral("syncScreens"), syncScreens_.get());
    context->setContextProperty(QStringLiteral("profilesScreens"), profilesScreens_.get());
    context->setContextProperty(QStringLiteral("accountScreens"), accountScreens_.get());
    context->setContextProperty(QStringLiteral("browserScreens"), browserScreens_.get());
    context->setContextProperty(QStringLiteral("backupScreens"), backupScreens_.get());
    context->setContextProperty(QStringLiteral("transfersScreens"), transfersScreens_.get());
    context->setContextProperty(QStringLiteral("appRoot"), root_.get());
    context->setContextProperty(QStringLiteral("appStateScope"), scope_.get());
    // The engine takes ownership of the provider, hence the plain new. It refers to the gallery
    // owned by the services, which outlive the engine.
    engine_->addImageProvider(GalleryImageProvider::providerName, new GalleryImageProvider(*refs_.mediaGallery));
    engine_->load(QUrl(QStringLiteral("qrc:/qml/shell/Main.qml")));
    // A failed load leaves no root objects. The pointer is null then and also when the root item
    // isn't a QQuickWindow, and both cases end start-up with the exception below.
    auto* window = engine_->rootObjects().isEmpty() ? nullptr
                                                    : qobject_cast<QQuickWindow*>(engine_->rootObjects().first());
    if (!window)
        throw std::runtime_error("The main window could not be created");
    // Found by its object name in the loaded QML, so renaming it there breaks the link without an
    // error: the key is just not attached.
    if (auto* stack = window->findChild<QObject*>(QStringLiteral("rootNavigator")))
        rootNavigatorKey().attach(stack);
    if (auto* messenger = window->findChild<QObject*>(QStringLiteral("rootScaffoldMessenger")))
        rootScaffoldMessengerKey().attach(messenger);
    trace_.record(QStringLiteral("rootView"));

    showMainWindow(*window);
    // Runs after the window is shown, with the navigator and messenger attached where the QML has
    // them, so work begun here can already navigate and show messages.
    root_->initState();
}

// Makes a new steps object for each call, owned by the caller. It refers to the scope and the
// root, so it can be called only after startRootView has created them, and the result must not
// outlive the runner's objects.
std::unique_ptr<ProfileActivationSteps> AppRunner::activationSteps()
{
    return std::make_unique<AppActivationSteps>(*services_, *scope_, *root_, accountClient_, navigateLater);
}

void AppRunner::showMainWindow(QQuickWindow& window)
{
    // Where windows can be resized, the user can't shrink this one below 740 by 690; other
    // platforms set no limit.
    if (Platform::hasResizableWindow())
        window.setMinimumSize(QSize(740, 690));
    // Connected before show, so the first swapped frame can't be missed. The connection ends after
    // that one signal, so later frames don't call afterFirstFrame again.
    QObject::connect(&window, &QQuickWindow::frameSwapped, root_.get(), &AppRoot::afterFirstFrame,
                     Qt::SingleShotConnection);
    window.show();
}

// Winds down the running work while the services still exist. It must be awaited before the runner
// is destroyed, because the coroutine uses members after each await.
QCoro::Task<> AppRunner::shutdown()
{
    // Returns at once when start-up never reached the transfer manager, or when shutdown was
    // called before. A second caller doesn't wait for the first one's work.
    if (!refs_.transferManager || shutDown_)
        co_return;
    // Set before the first await, so a call that arrives while the disposal is suspended doesn't
    // start a second one.
    shutDown_ = true;
    // The root is missing if start-up failed after the services were created; the transfers still
    // have to be disposed of then.
    if (root_)
        root_->onLifecycleChange(AppStateEnum::Detached);
    // The root has been told of the detached state by now, and the mounts are stopped only after
    // this disposal has completed. If it throws, stopMounts isn't reached.
    co_await refs_.transferManager->dispose();
    trace_.record(QStringLiteral("TransferManager.dispose"));
    co_await stopMounts();
    trace_.record(QStringLiteral("stopMounts"));
}

} // namespace tessary
