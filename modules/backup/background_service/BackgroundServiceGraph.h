#pragma once

#include "browser/listing/DriveService.h"
#include "core/AppDirectories.h"
#include "core/AppSettings.h"
#include "core/NotificationService.h"
#include "storage/ProfileSession.h"
#include "sync/SyncEngine.h"
#include "sync/SyncFoldersState.h"
#include "sync/SyncRunner.h"
#include "sync/SyncSettingsRepository.h"
#include "sync/SyncStateRepository.h"
#include "transfers/DownloadService.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadService.h"

#include <functional>
#include <memory>

namespace tessary {

// The services the background isolate builds for itself, in the order start-up builds the UI
// isolate's, and no UI object among them. Its settings and session are the thread's own globals
// (installed for the calling thread only, undone on destruction), so the UI thread's stay.
class BackgroundServiceGraph {
public:
    using ProfileLoader = std::function<QCoro::Task<>(ProfileSession&)>;

    // Builds it on the calling thread; loadProfiles fills the session (loadStoredProfiles unless
    // given).
    static QCoro::Task<std::unique_ptr<BackgroundServiceGraph>> build(ProfileLoader loadProfiles);
    ~BackgroundServiceGraph();

    ProfileSession& session() { return session_; }
    TransferManager& transferManager() { return *transferManager_; }

private:
    BackgroundServiceGraph() = default;

    AppSettings settings_;
    ProfileSession session_;
    AppDirectories directories_;
    NotificationService notifications_;
    std::unique_ptr<SyncStateRepository> syncState_;
    DriveService driveService_;
    std::unique_ptr<DownloadService> downloads_;
    std::unique_ptr<UploadService> uploads_;
    std::unique_ptr<SyncSettingsRepository> syncSettings_;
    std::unique_ptr<TransferManager> transferManager_;
    std::unique_ptr<SyncFoldersState> syncFolders_;
    std::unique_ptr<SyncEngine> syncEngine_;
    std::unique_ptr<SyncRunner> syncRunner_;
};

} // namespace tessary
