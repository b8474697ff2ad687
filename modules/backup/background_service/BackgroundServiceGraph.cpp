/*
 * Assembles a set of sync and transfer services for the calling thread. Settings and profiles are
 * loaded first, then published as the thread's globals, and the services are built on top of them.
 * Finished uploads into synced paths are fed back from the transfer manager to the sync runner.
 */
#include "backup/background_service/BackgroundServiceGraph.h"

#include "core/AppGlobals.h"
#include "core/CrashReporter.h"
#include "platform/Platform.h"
#include "storage/ProfileStore.h"

namespace tessary {

QCoro::Task<std::unique_ptr<BackgroundServiceGraph>> BackgroundServiceGraph::build(ProfileLoader loadProfiles)
{
    // Held on the heap from the start, so the addresses handed out below stay valid when the
    // pointer moves to the caller.
    std::unique_ptr<BackgroundServiceGraph> graph(new BackgroundServiceGraph);
    BackgroundServiceGraph& g = *graph;
    co_await g.settings_.load();
    if (loadProfiles)
        co_await loadProfiles(g.session_);
    else
        co_await loadStoredProfiles(g.session_);
    setThreadAppSettings(&g.settings_);
    setThreadProfileSession(&g.session_);
    if (Platform::hasLocalAppFolders())
        co_await initAppDirectories(g.directories_);
    g.notifications_.init();

    // Order matters here: constructors take references to services made earlier, such as the
    // engine, which dereferences the transfer manager.
    g.syncState_ = std::make_unique<SyncStateRepository>(g.directories_);
    g.downloads_ = std::make_unique<DownloadService>(g.session_);
    g.uploads_ = std::make_unique<UploadService>();
    g.syncSettings_ = std::make_unique<SyncSettingsRepository>(g.directories_);
    g.transferManager_ = std::make_unique<TransferManager>(g.notifications_, *g.downloads_, *g.uploads_, g.session_);
    g.syncFolders_ = std::make_unique<SyncFoldersState>(*g.syncSettings_);
    g.syncEngine_ = std::make_unique<SyncEngine>(*g.syncState_, *g.syncSettings_, *g.transferManager_, g.session_);
    g.syncRunner_ = std::make_unique<SyncRunner>(*g.syncSettings_, *g.syncFolders_, *g.syncEngine_, g.session_);
    // The transfer manager's uploads into synced folders reach this graph's sync runner.
    QObject::connect(g.transferManager_.get(), &TransferManager::syncedPathUploaded, g.syncRunner_.get(),
                     [runner = g.syncRunner_.get(), session = &g.session_](const QString& objectKey) {
                         // The active profile is read when the signal arrives, not at build time;
                         // with none active, nothing is synced.
                         if (const std::optional<StorageProfile>& profile = session->activeProfile())
                             startReported(QStringLiteral("The sync of the uploaded path"),
                                           runner->syncAffectedPairs(*profile, objectKey));
                     });
    co_return graph;
}

// Members go in reverse order after the thread's globals point back at the process's.
BackgroundServiceGraph::~BackgroundServiceGraph()
{
    // Has to happen on the thread that built the graph, since the globals are per thread.
    setThreadAppSettings(nullptr);
    setThreadProfileSession(nullptr);
}

} // namespace tessary
