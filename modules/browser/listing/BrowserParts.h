#pragma once

#include <functional>

namespace tessary {

class AppSettings;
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
};

} // namespace tessary
