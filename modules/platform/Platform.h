#pragma once

#include <QString>

namespace tessary {

// The platforms the code base knows. This build runs on Linux, but mobile and web branches are
// chosen at run time, so tests can pose as another platform and reach them.
enum class PlatformKind { Linux, Windows, MacOS, Android, IOS, Web };

// Which value of the device information names the device (DeviceInfo): the hardware identifier
// ("machine"), the model, or none.
enum class DeviceNameSource { none, machine, model };

// The store that hands out the app on a platform: where "Rate us" and the store buttons lead.
enum class AppStore { none, apple, googlePlay, microsoft };

// The running platform, asked for what the caller needs rather than by its name. Each capability
// is defined once from the platform (Platform.cpp), so a branch in feature code says why it
// branches, and a platform that changes its mind changes one line.
class Platform {
public:
    static PlatformKind current();
    // Tests pose as another platform until resetOverride().
    static void overrideForTesting(PlatformKind kind);
    static void resetOverride();

    // The lower-case name the app's servers and logs use: "linux", "windows", "macos", "android",
    // "ios", "web".
    static QString name();

    // Start-up and the window.
    // An icon in the system tray with the app's menu.
    static bool hasSystemTray();
    // A window the user sizes, which gets a minimum size.
    static bool hasResizableWindow();
    // Audio and video play through the embedded libmpv player, which start-up prepares.
    static bool playsMediaThroughMpv();
    // Audio and video play in the phone's own player, which caches what it streams.
    static bool playsMediaInPhonePlayer();
    // Encrypted videos stream through the local decrypting proxy; a web page cannot run one.
    static bool streamsEncryptedVideo();
    // An encrypted video's proxy address is handed to the system's player instead of the app's.
    static bool playsProxyStreamsInSystemPlayer();
    // Start-up registers the app's URL scheme with the system (elsewhere the package declares it).
    static bool registersUrlScheme();
    // The display offers refresh rates to choose from, and the app picks the highest.
    static bool hasSelectableRefreshRate();
    // Busy spinners are the system's own activity indicator rather than Material's circle.
    static bool showsAppleActivityIndicator();
    // A tap with the selection modifier held (Control; Command on macOS) selects an entry
    // instead of opening it: desktops have a keyboard at hand.
    static bool selectsWithModifierTap();
    // Phone navigation: a bottom bar of Files, Albums, Recent and Offline, the trash in the drawer.
    static bool usesPhoneNavigation();
    // A version's details take two lines (size, then eTag): phone screens are too narrow for one.
    static bool wrapsVersionDetails();

    // Files and the app's own data.
    // The user's files are reached by path: uploads read them, downloads write them.
    static bool supportsLocalFiles();
    // The app keeps data and cache folders of its own: the box store, the databases, the saved
    // transfer queues, the document cache.
    static bool hasLocalAppFolders();
    // Files dropped on a folder screen arrive as local paths.
    static bool receivesDroppedPaths();
    // Files dropped on a folder screen arrive as their contents, with no path.
    static bool receivesDroppedFileContents();
    // A download may hand its bytes to the browser's service worker instead of a file.
    static bool usesServiceWorkerDownload();
    // Files can be kept on the device to open offline.
    static bool hasOfflineFiles();
    // A file can be downloaded into a folder of the device that the user reaches; iOS keeps
    // downloads inside the app, so its menus offer none.
    static bool downloadsToDeviceFolder();
    // A file opens in the system's application for its kind; a web page cannot hand one over.
    static bool opensFilesWithSystemApps();
    // PDFs are drawn by the preview; on Linux the renderer is not there, so they show as text.
    static bool rendersPdfPreviews();
    // Listings draw video thumbnails (libmpv grabs them here); on the web a video shows its
    // file-type icon, as no frame grabber is there.
    static bool drawsVideoThumbnails();
    // Downloads keep smaller parts and whole objects in memory, for devices with little of it.
    static bool hasTightMemory();
    // Exported files (the logs) go to the Downloads folder; elsewhere to a temporary folder from
    // which they are shared.
    static bool exportsToDownloads();
    // After an export a snackbar says where the file went; the browser shows its downloads itself.
    static bool tellsWhereExportsWent();
    // The system's share sheet hands a text to another app of the user's choice (ShareSheet).
    static bool hasShareSheet();
    // The device has a camera the add-content menu takes photos and records videos with.
    static bool hasCamera();
    // The photo library stands apart from the files the file picker reaches, so images and
    // videos are picked from it with a picker of their own.
    static bool picksFromPhotoLibrary();
    // The system's folder picker takes a moment to open, so a progress dialog covers the wait.
    static bool showsFolderPickerPreparation();
    // A picked folder is read through the storage access framework's document trees (Android 10,
    // SDK level 29, and later): paths below the shared storage are not readable, so the files are
    // copied into the app before they are queued.
    static bool importsFoldersThroughDocumentTrees();

    // Features that run on some platforms only.
    // Folders on this computer are kept in sync with the bucket.
    static bool runsFolderSync();
    // The device's photos and videos are backed up, also while the app is in the background.
    static bool runsMediaBackup();
    // The system may end a background backup call at any time, so a call waits for the backup
    // lock only a few seconds before it gives up.
    static bool limitsBackgroundLockWait();
    // The background host tells whether the gallery changed during a backup run, which then runs
    // another pass.
    static bool reportsGalleryChanges();
    // The gallery hands out a private copy of an asset's file, which the backup deletes after use.
    static bool copiesGalleryFiles();
    // Local notifications (the notification plugin is initialised).
    static bool hasLocalNotifications();
    // A notification shows the progress of running transfers.
    static bool hasTransferNotifications();
    // Queuing uploads opens the transfers screen at once instead of offering it in a snackbar.
    static bool showsTransfersWhenQueued();
    // The device names itself with a stable identifier (DeviceIdentifier), from which the
    // installation id is derived so that it survives a reinstall.
    static bool hasStableDeviceIdentifier();
    // The device information value that names this device in its backup folder.
    static DeviceNameSource deviceNameSource();

    // The hosted account.
    // The signed-in account's session is read back from secure storage at start, so it outlives
    // the run; on the web it is not restored from there.
    static bool restoresStoredAccountSession();
    // Links in the account's e-mails (activation, password reset) open the app through its URL
    // scheme; elsewhere they open the web app.
    static bool opensAccountLinksInApp();

    // Stores, ratings and updates.
    // The store the app comes from here, AppStore::none where it comes from no store.
    static AppStore appStore();
    // The app asks now and then for a rating in the store.
    static bool showsRatingPrompt();
    // A rating goes straight to the system's review sheet when it is there, before the app's own
    // dialog.
    static bool prefersNativeReviewSheet();
    // A new version is installed from the website's download page, not from a store.
    static bool updatesFromDownloadPage();
    // The About page calls the app a beta; not where Apple's store reviews it.
    static bool marksReleaseAsBeta();

    // The tray and the drive mount, where desktop systems differ.
    // The tray icon is an .ico file rather than a PNG.
    static bool usesIcoTrayIcon();
    // A left click on the tray icon shows the window and a right click opens the menu; elsewhere
    // the other way round.
    static bool trayClickShowsWindow();
    // Paths are Windows paths: the home folder is %UserProfile%, need not start with "/" and
    // separates folders with "\".
    static bool usesWindowsPaths();
    // rclone's mount stays a foreground child that makes its own mount folder and is stopped by
    // killing it; elsewhere it runs as a daemon in a folder the app makes and an unmount tool
    // stops it.
    static bool mountsInForeground();
    // rclone is looked for at /usr/local/bin, as apps started from the desktop do not get the
    // shell's search path.
    static bool findsRcloneAtFixedPath();
    // A mount is stopped with umount rather than fusermount.
    static bool unmountsWithUmount();
};

} // namespace tessary
