#include "platform/DeviceInfo.h"
#include "platform/Platform.h"
#include "platform/SecureRandom.h"

#include <array>
#include <gtest/gtest.h>
#include <iterator>

using namespace tessary;

TEST(Platform, posesAsAnotherPlatformUntilReset)
{
    EXPECT_EQ(Platform::current(), PlatformKind::Linux);
    Platform::overrideForTesting(PlatformKind::Android);
    EXPECT_EQ(Platform::current(), PlatformKind::Android);
    EXPECT_EQ(Platform::name(), "android");
    EXPECT_TRUE(Platform::runsMediaBackup());
    Platform::resetOverride();
    EXPECT_EQ(Platform::name(), "linux");
    EXPECT_FALSE(Platform::runsMediaBackup());
}

// Folders come through document trees on Android from SDK level 29 (Android 10) on, and nowhere
// else whatever the level says.
TEST(Platform, documentTreeImportsFollowTheAndroidSdkLevel)
{
    const struct {
        PlatformKind platform;
        int sdkLevel;
        bool documentTrees;
    } cases[] = {{PlatformKind::Android, 28, false}, {PlatformKind::Android, 29, true},
                 {PlatformKind::Android, 34, true},  {PlatformKind::IOS, 34, false},
                 {PlatformKind::Linux, 34, false}};
    for (const auto& c : cases) {
        Platform::overrideForTesting(c.platform);
        DeviceInfo::setForTesting(DeviceInfo{QString(), QString(), c.sdkLevel});
        EXPECT_EQ(Platform::importsFoldersThroughDocumentTrees(), c.documentTrees)
            << Platform::name().toStdString() << " at SDK level " << c.sdkLevel;
    }
    DeviceInfo::setForTesting(std::nullopt);
    Platform::resetOverride();
}

// What each capability answers on each platform, in the order of `platforms`.
TEST(Platform, capabilitiesPerPlatform)
{
    const PlatformKind platforms[] = {PlatformKind::Linux, PlatformKind::Windows, PlatformKind::MacOS,
                                      PlatformKind::Android, PlatformKind::IOS, PlatformKind::Web};
    struct Row {
        const char* name;
        bool (*capability)();
        std::array<bool, 6> expected;
    };
    const Row rows[] = {
                                                                              // L  W  M  A  I  web
        {"hasSystemTray", &Platform::hasSystemTray,                             {1, 1, 1, 0, 0, 0}},
        {"hasResizableWindow", &Platform::hasResizableWindow,                   {1, 1, 1, 0, 0, 0}},
        {"playsMediaThroughMpv", &Platform::playsMediaThroughMpv,               {1, 1, 1, 0, 0, 0}},
        {"playsMediaInPhonePlayer", &Platform::playsMediaInPhonePlayer,         {0, 0, 0, 1, 1, 0}},
        {"streamsEncryptedVideo", &Platform::streamsEncryptedVideo,             {1, 1, 1, 1, 1, 0}},
        {"playsProxyStreamsInSystemPlayer", &Platform::playsProxyStreamsInSystemPlayer, {0, 0, 0, 0, 1, 0}},
        {"registersUrlScheme", &Platform::registersUrlScheme,                   {0, 1, 1, 0, 0, 0}},
        {"hasSelectableRefreshRate", &Platform::hasSelectableRefreshRate,       {0, 0, 0, 1, 0, 0}},
        {"showsAppleActivityIndicator", &Platform::showsAppleActivityIndicator, {0, 0, 1, 0, 1, 0}},
        {"selectsWithModifierTap", &Platform::selectsWithModifierTap,           {1, 1, 1, 0, 0, 0}},
        {"usesPhoneNavigation", &Platform::usesPhoneNavigation,                 {0, 0, 0, 1, 1, 0}},
        {"wrapsVersionDetails", &Platform::wrapsVersionDetails,                 {0, 0, 0, 1, 1, 0}},
        {"supportsLocalFiles", &Platform::supportsLocalFiles,                   {1, 1, 1, 1, 1, 0}},
        {"hasLocalAppFolders", &Platform::hasLocalAppFolders,                   {1, 1, 1, 1, 1, 0}},
        {"receivesDroppedPaths", &Platform::receivesDroppedPaths,               {1, 1, 1, 0, 0, 0}},
        {"receivesDroppedFileContents", &Platform::receivesDroppedFileContents, {0, 0, 0, 0, 0, 1}},
        {"usesServiceWorkerDownload", &Platform::usesServiceWorkerDownload,     {0, 0, 0, 0, 0, 1}},
        {"hasOfflineFiles", &Platform::hasOfflineFiles,                         {0, 0, 0, 1, 1, 0}},
        {"downloadsToDeviceFolder", &Platform::downloadsToDeviceFolder,         {1, 1, 1, 1, 0, 1}},
        {"opensFilesWithSystemApps", &Platform::opensFilesWithSystemApps,       {1, 1, 1, 1, 1, 0}},
        {"rendersPdfPreviews", &Platform::rendersPdfPreviews,                   {0, 1, 1, 1, 1, 1}},
        {"drawsVideoThumbnails", &Platform::drawsVideoThumbnails,               {1, 1, 1, 1, 1, 0}},
        {"hasTightMemory", &Platform::hasTightMemory,                           {0, 0, 0, 1, 1, 0}},
        {"exportsToDownloads", &Platform::exportsToDownloads,                   {1, 1, 1, 0, 0, 1}},
        {"tellsWhereExportsWent", &Platform::tellsWhereExportsWent,             {1, 1, 1, 0, 0, 0}},
        {"hasShareSheet", &Platform::hasShareSheet,                             {0, 0, 0, 1, 1, 0}},
        {"hasCamera", &Platform::hasCamera,                                     {0, 0, 0, 1, 1, 0}},
        {"picksFromPhotoLibrary", &Platform::picksFromPhotoLibrary,             {0, 0, 0, 0, 1, 0}},
        {"showsFolderPickerPreparation", &Platform::showsFolderPickerPreparation, {0, 0, 0, 1, 1, 0}},
        {"runsFolderSync", &Platform::runsFolderSync,                           {1, 1, 1, 0, 0, 0}},
        {"runsMediaBackup", &Platform::runsMediaBackup,                         {0, 0, 0, 1, 1, 0}},
        {"limitsBackgroundLockWait", &Platform::limitsBackgroundLockWait,       {0, 0, 0, 0, 1, 0}},
        {"reportsGalleryChanges", &Platform::reportsGalleryChanges,             {0, 0, 0, 1, 0, 0}},
        {"copiesGalleryFiles", &Platform::copiesGalleryFiles,                   {0, 0, 0, 0, 1, 0}},
        {"hasLocalNotifications", &Platform::hasLocalNotifications,             {0, 0, 0, 1, 1, 0}},
        {"hasTransferNotifications", &Platform::hasTransferNotifications,       {0, 0, 0, 1, 0, 0}},
        {"showsTransfersWhenQueued", &Platform::showsTransfersWhenQueued,       {0, 0, 0, 0, 1, 0}},
        {"hasStableDeviceIdentifier", &Platform::hasStableDeviceIdentifier,     {0, 0, 0, 1, 1, 0}},
        {"restoresStoredAccountSession", &Platform::restoresStoredAccountSession, {1, 1, 1, 1, 1, 0}},
        {"opensAccountLinksInApp", &Platform::opensAccountLinksInApp,           {0, 0, 0, 1, 1, 0}},
        {"showsRatingPrompt", &Platform::showsRatingPrompt,                     {0, 0, 0, 1, 1, 0}},
        {"prefersNativeReviewSheet", &Platform::prefersNativeReviewSheet,       {0, 0, 0, 0, 1, 0}},
        {"updatesFromDownloadPage", &Platform::updatesFromDownloadPage,         {1, 1, 1, 0, 0, 0}},
        {"marksReleaseAsBeta", &Platform::marksReleaseAsBeta,                   {1, 1, 0, 1, 0, 1}},
        {"usesIcoTrayIcon", &Platform::usesIcoTrayIcon,                         {0, 1, 0, 0, 0, 0}},
        {"trayClickShowsWindow", &Platform::trayClickShowsWindow,               {0, 1, 0, 0, 0, 0}},
        {"usesWindowsPaths", &Platform::usesWindowsPaths,                       {0, 1, 0, 0, 0, 0}},
        {"mountsInForeground", &Platform::mountsInForeground,                   {0, 1, 0, 0, 0, 0}},
        {"findsRcloneAtFixedPath", &Platform::findsRcloneAtFixedPath,           {0, 0, 1, 0, 0, 0}},
        {"unmountsWithUmount", &Platform::unmountsWithUmount,                   {0, 0, 1, 0, 0, 0}},
    };
    const AppStore stores[] = {AppStore::none, AppStore::microsoft, AppStore::apple,
                               AppStore::googlePlay, AppStore::apple, AppStore::none};
    const DeviceNameSource deviceNames[] = {DeviceNameSource::none, DeviceNameSource::none, DeviceNameSource::none,
                                            DeviceNameSource::model, DeviceNameSource::machine, DeviceNameSource::none};
    for (std::size_t i = 0; i < std::size(platforms); ++i) {
        Platform::overrideForTesting(platforms[i]);
        for (const Row& row : rows)
            EXPECT_EQ(row.capability(), row.expected[i]) << row.name << " on " << Platform::name().toStdString();
        EXPECT_EQ(Platform::appStore(), stores[i]) << "appStore on " << Platform::name().toStdString();
        EXPECT_EQ(Platform::deviceNameSource(), deviceNames[i]) << "deviceNameSource on " << Platform::name().toStdString();
    }
    Platform::resetOverride();
}

TEST(SecureRandom, drawsFreshBytesEveryCall)
{
    const QByteArray a = SecureRandom::bytes(24);
    const QByteArray b = SecureRandom::bytes(24);
    EXPECT_EQ(a.size(), 24);
    EXPECT_NE(a, b);
    EXPECT_TRUE(SecureRandom::bytes(0).isEmpty());
}
