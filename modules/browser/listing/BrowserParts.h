#pragma once

#include <functional>

class QUrl;

namespace tessary {

class AppSettings;
class ContentUploads;
class DriveState;
class EntryCache;
class FeatureUsageReporter;
class MoveCopyClipboard;
class OfflineFilesStore;
class PreviewState;
class ProfileSession;
class SearchIndex;
class ShareLinkState;
class TransferManager;
struct AppDirectories;

// What the browser's services, actions and screen states use, built once by start-up (or a test)
// and handed to them, so none of them looks anything up. Its later rooms' objects are forward
// declared only: a room reaches them by including their own headers.
struct BrowserParts {
    DriveState& driveState;
    EntryCache& entryCache;
    SearchIndex& searchIndex;
    OfflineFilesStore& offlineFiles;
    TransferManager& transfers;
    ProfileSession& session;
    AppSettings& settings;
    AppDirectories& directories;
    // Built on first use, as the provider tree holds them.
    std::function<MoveCopyClipboard&()> clipboard;
    std::function<PreviewState&()> preview;
    std::function<ShareLinkState&()> shareLink;
    std::function<FeatureUsageReporter&()> usageReporter;
    std::function<ContentUploads&()> contentUploads;
    // What asks the system to open a local file's URL; empty asks the desktop
    // (QDesktopServices::openUrl). Tests put their own.
    std::function<bool(const QUrl& url)> openUrl;
};

} // namespace tessary
