/*
 * Answers questions about platform behaviour from one value, the current kind, which is Linux
 * unless a test override is set. The predicates keep no state and read that value on each call, so
 * an override shows in all of them at once. Many go through the desktop and mobile groups; Web is
 * in neither, so a negated test can include Web where a group test leaves it out. One answer also
 * needs the Android SDK level.
 */
#include "platform/Platform.h"

#include "platform/DeviceInfo.h"

#include <atomic>

namespace tessary {

namespace {
// Has to differ from the number of every PlatformKind, or overriding with that kind would read as
// no override.
constexpr int noOverride = -1;
// Atomic because a test may switch the kind while other threads ask for it.
std::atomic<int> overridden{noOverride};

bool is(PlatformKind kind) { return Platform::current() == kind; }
bool isDesktop() { return is(PlatformKind::Linux) || is(PlatformKind::Windows) || is(PlatformKind::MacOS); }
bool isMobile() { return is(PlatformKind::Android) || is(PlatformKind::IOS); }
} // namespace

PlatformKind Platform::current()
{
    const int kind = overridden.load();
    return kind == noOverride ? PlatformKind::Linux : static_cast<PlatformKind>(kind);
}

// Holds for the whole process, not just the calling thread, until resetOverride() runs.
void Platform::overrideForTesting(PlatformKind kind) { overridden = static_cast<int>(kind); }

void Platform::resetOverride() { overridden = noOverride; }

QString Platform::name()
{
    // Without a default label, compilers that check enum switches can warn when a new kind has no
    // name here. The return after the switch covers a value outside the listed cases.
    switch (current()) {
    case PlatformKind::Linux: return QStringLiteral("linux");
    case PlatformKind::Windows: return QStringLiteral("windows");
    case PlatformKind::MacOS: return QStringLiteral("macos");
    case PlatformKind::Android: return QStringLiteral("android");
    case PlatformKind::IOS: return QStringLiteral("ios");
    case PlatformKind::Web: return QStringLiteral("web");
    }
    return QStringLiteral("linux");
}

bool Platform::hasSystemTray() { return isDesktop(); }
bool Platform::hasResizableWindow() { return isDesktop(); }
bool Platform::playsMediaThroughMpv() { return isDesktop(); }
bool Platform::playsMediaInPhonePlayer() { return isMobile(); }
bool Platform::streamsEncryptedVideo() { return !is(PlatformKind::Web); }
bool Platform::playsProxyStreamsInSystemPlayer() { return is(PlatformKind::IOS); }
// Linux is the one desktop left out, so isDesktop() does not fit here.
bool Platform::registersUrlScheme() { return is(PlatformKind::Windows) || is(PlatformKind::MacOS); }
bool Platform::hasSelectableRefreshRate() { return is(PlatformKind::Android); }
// Crosses the two groups, as macOS is a desktop and iOS is mobile.
bool Platform::showsAppleActivityIndicator() { return is(PlatformKind::MacOS) || is(PlatformKind::IOS); }
bool Platform::selectsWithModifierTap() { return isDesktop(); }
bool Platform::usesPhoneNavigation() { return isMobile(); }
bool Platform::wrapsVersionDetails() { return isMobile(); }

bool Platform::supportsLocalFiles() { return !is(PlatformKind::Web); }
bool Platform::hasLocalAppFolders() { return !is(PlatformKind::Web); }
bool Platform::receivesDroppedPaths() { return isDesktop(); }
// The counterpart of receivesDroppedPaths(): a drop brings paths on desktops and contents on Web,
// never both, and the mobile kinds answer false to each.
bool Platform::receivesDroppedFileContents() { return is(PlatformKind::Web); }
bool Platform::usesServiceWorkerDownload() { return is(PlatformKind::Web); }
bool Platform::hasOfflineFiles() { return isMobile(); }
// The mobile kinds part here: Android answers true and iOS false.
bool Platform::downloadsToDeviceFolder() { return !is(PlatformKind::IOS); }
bool Platform::opensFilesWithSystemApps() { return !is(PlatformKind::Web); }
// Excludes Linux alone, so Web and the mobile kinds answer true.
bool Platform::rendersPdfPreviews() { return !is(PlatformKind::Linux); }
bool Platform::drawsVideoThumbnails() { return !is(PlatformKind::Web); }
bool Platform::hasTightMemory() { return isMobile(); }
// Web is included through the negation, yet tellsWhereExportsWent() is false there, so a caller
// can export on Web without a place to name.
bool Platform::exportsToDownloads() { return !isMobile(); }
bool Platform::tellsWhereExportsWent() { return isDesktop(); }
bool Platform::hasShareSheet() { return isMobile(); }
bool Platform::hasCamera() { return isMobile(); }
bool Platform::picksFromPhotoLibrary() { return is(PlatformKind::IOS); }
bool Platform::showsFolderPickerPreparation() { return isMobile(); }
// SDK level 29 is Android 10, whose scoped storage ended path access to shared folders.
bool Platform::importsFoldersThroughDocumentTrees()
{
    // The SDK level is asked for only on Android, since && stops at the first false. Level 28
    // gives false, 29 true.
    return is(PlatformKind::Android) && DeviceInfo::current().androidSdkLevel > 28;
}

bool Platform::runsFolderSync() { return isDesktop(); }
// Folder sync and media backup exclude each other: desktops run the first, mobile kinds the second
// and Web neither.
bool Platform::runsMediaBackup() { return isMobile(); }
bool Platform::limitsBackgroundLockWait() { return is(PlatformKind::IOS); }
bool Platform::reportsGalleryChanges() { return is(PlatformKind::Android); }
bool Platform::copiesGalleryFiles() { return is(PlatformKind::IOS); }
bool Platform::hasLocalNotifications() { return isMobile(); }
// Narrower than hasLocalNotifications(): iOS has those but answers false here.
bool Platform::hasTransferNotifications() { return is(PlatformKind::Android); }
bool Platform::showsTransfersWhenQueued() { return is(PlatformKind::IOS); }
bool Platform::hasStableDeviceIdentifier() { return isMobile(); }

bool Platform::restoresStoredAccountSession() { return !is(PlatformKind::Web); }
bool Platform::opensAccountLinksInApp() { return isMobile(); }

DeviceNameSource Platform::deviceNameSource()
{
    // iOS reports a hardware identifier ("iPhone14,2") but no model name; Android a model name.
    if (is(PlatformKind::IOS))
        return DeviceNameSource::machine;
    // Desktops and Web end as none, so callers need a name from elsewhere or must do without.
    return is(PlatformKind::Android) ? DeviceNameSource::model : DeviceNameSource::none;
}

AppStore Platform::appStore()
{
    switch (current()) {
    case PlatformKind::Windows: return AppStore::microsoft;
    case PlatformKind::MacOS:
    case PlatformKind::IOS: return AppStore::apple;
    case PlatformKind::Android: return AppStore::googlePlay;
    // Both are spelled out for the same reason as in name(): a new kind then stands out as
    // unhandled instead of silently having no store.
    case PlatformKind::Linux:
    case PlatformKind::Web: break;
    }
    return AppStore::none;
}

bool Platform::showsRatingPrompt() { return isMobile(); }
bool Platform::prefersNativeReviewSheet() { return is(PlatformKind::IOS); }
bool Platform::updatesFromDownloadPage() { return isDesktop(); }
// Follows from the store and not from a list of platforms: macOS and iOS answer false, while Linux
// and Web, which have no store, answer true.
bool Platform::marksReleaseAsBeta() { return appStore() != AppStore::apple; }

bool Platform::usesIcoTrayIcon() { return is(PlatformKind::Windows); }
bool Platform::trayClickShowsWindow() { return is(PlatformKind::Windows); }
bool Platform::usesWindowsPaths() { return is(PlatformKind::Windows); }
bool Platform::mountsInForeground() { return is(PlatformKind::Windows); }
bool Platform::findsRcloneAtFixedPath() { return is(PlatformKind::MacOS); }
// No platform answers true both here and in mountsInForeground(), and Linux answers false to each,
// so callers need a third path for it.
bool Platform::unmountsWithUmount() { return is(PlatformKind::MacOS); }

} // namespace tessary
