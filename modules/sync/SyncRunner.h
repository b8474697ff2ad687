#pragma once

#include "platform/DirectoryWatcher.h"
#include "storage/StorageProfile.h"
#include "sync/LocalFileStatus.h"
#include "sync/SyncEngine.h"
#include "sync/SyncFolder.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QCoro/QCoroTask>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tessary {

class ProfileSession;
class SyncFoldersState;
class SyncSettingsRepository;

// Decides when a folder pair syncs and keeps the runs of one pair from overlapping: whole-pair
// runs (start-up, a profile switch, a pair added or enabled), path runs (a watched folder changed,
// the app changed a remote path), one directory watcher per enabled pair on desktop systems, the
// outcome of whole-pair runs in "sync_settings", and which pairs are busy for the screens.
//
// Every run is bound to the profile its caller names; a profile that is no longer the active one
// when a run starts makes it a stopped run. Failures of runs never reach the event loop: they are
// logged on the pair's logger (and a whole-pair run's is stored as the pair's error).
class SyncRunner : public QObject {
    Q_OBJECT
    Q_PROPERTY(QStringList runningKeys READ runningKeys NOTIFY changed)
public:
    // One run of the engine (SyncEngine::syncFolder): true when it stopped before its end.
    using FolderSync = std::function<QCoro::Task<bool>(SyncFolder folder, QString subPath, DeletionApproval approval)>;
    using WatcherFactory = std::function<std::unique_ptr<DirectoryWatcher>(const QString& localPath)>;

    SyncRunner(SyncSettingsRepository& settingsRepository, SyncFoldersState& foldersState, SyncEngine& engine,
               ProfileSession& session);
    ~SyncRunner() override;

    SyncFoldersState& foldersState() const { return foldersState_; }
    // The pair key of every run going, and pair key + relative path of every path run; replaced
    // whole on each change, which `changed` announces.
    const QStringList& runningKeys() const { return runningKeys_; }
    // One pair key per whole-pair run asked for while the pair was busy.
    const QStringList& rerunKeys() const { return rerunKeys_; }

    // The whole pair, then once more for each request that came in meanwhile; "lastSynced" when
    // the last run went to its end. Completes with the folder as the run leaves it (its error set
    // for a failure other than a logic error or an S3 error). Throws only what is not a
    // std::exception, and failures to store the outcome. With `approval` (a run the user
    // started) the first run asks it before deletions the guard would hold back; reruns never ask.
    QCoro::Task<SyncFolder> runSync(StorageProfile profile, SyncFolder folder, DeletionApproval approval = {});
    // Only `relativePath` (the whole pair when it is empty). Dropped while that path is syncing
    // already. Logic errors and other exceptions are logged; an S3 error goes on to the caller.
    QCoro::Task<> runPartialSync(StorageProfile profile, SyncFolder folder, QString relativePath);
    // The object (stored key) changed in the bucket: on desktop systems, a path run of every
    // enabled pair whose remote root holds it. Failures are logged per pair.
    QCoro::Task<> syncAffectedPairs(StorageProfile profile, QString objectKey);
    // Every enabled pair of the profile, one after another; without a profile nothing.
    QCoro::Task<> restartSyncForProfile(std::optional<StorageProfile> profile);

    // A watcher for every enabled pair of the profile; a pair whose folder cannot be watched is
    // logged and the others still start. Without a profile nothing.
    QCoro::Task<> startWatchers(std::optional<StorageProfile> profile);
    // (Re)starts the pair's watcher; throws DirectoryWatchError when its folder cannot be watched.
    QCoro::Task<> watchPair(StorageProfile profile, SyncFolder folder);
    // Cancels the pair's watcher; its entry stays in the map.
    QCoro::Task<> stopWatcher(SyncFolder folder);
    // Cancels every watcher (a profile change).
    QCoro::Task<> cancelWatchers();
    // A change the pair's watcher reported: a path run of it, unless it is hidden or the pair was
    // disabled meanwhile.
    QCoro::Task<> onWatchEvent(StorageProfile profile, SyncFolder folder, DirectoryEvent event);

    // A pair whose folder went away (removed, moved, its drive unmounted) shows
    // "Local folder [path] is not available" while it is away; every awayCheckIntervalMs its folder
    // is looked for, and once it is back the pair is watched again and synced whole.
    static constexpr int awayCheckIntervalMs = 2000;
    // The look the timer takes; tests call it.
    void watchReturnedFolders();
    static QString folderAwayText(const SyncFolder& folder);

    // The storage key of the profile whose pairs the watchers serve, from startWatchers until
    // cancelWatchers: a profile change must never leave them watching the other profile's folders.
    const std::optional<QString>& watchedProfileKey() const { return watchedProfileKey_; }
    // The pair's watcher, cancelled or not; none before its first watchPair.
    DirectoryWatcher* watcherOf(const SyncFolder& folder) const;

    // Tests script the engine's runs and make watchers with a clock they move.
    void setFolderSyncForTesting(FolderSync folderSync) { folderSync_ = std::move(folderSync); }
    void setWatcherFactoryForTesting(WatcherFactory factory) { watcherFactory_ = std::move(factory); }

Q_SIGNALS:
    void changed();

private:
    class Running;
    struct WatchedPath {
        StorageProfile profile;
        SyncFolder folder;
        QString relativePath;
    };
    struct AwayFolder {
        StorageProfile profile;
        SyncFolder folder;
        // What the path named just after an unmount: the empty mount point, which is not the
        // folder coming back.
        std::optional<LocalFolderId> notBack;
    };

    // One engine run, or a stopped one when `profile` is no longer the active profile.
    QCoro::Task<bool> runFolder(const StorageProfile& profile, const SyncFolder& folder, const QString& subPath,
                                DeletionApproval approval = {});
    // runPartialSync with every failure logged: for work nobody waits for.
    QCoro::Task<> runLogged(StorageProfile profile, SyncFolder folder, QString relativePath);
    void startLogged(const StorageProfile& profile, const SyncFolder& folder, const QString& relativePath);
    void setRunningKeys(QStringList keys);
    void reloadFolders(const StorageProfile& profile);
    // The engine writes or removes a local path: its watchers drop the changes it causes.
    void holdPath(const QString& path);
    void releasePath(const QString& path);
    // Holds a run left behind (it failed between the two reports).
    void releaseHoldsUnder(const QString& localPath);
    void folderWentAway(const StorageProfile& profile, const SyncFolder& folder, bool unmounted);
    QCoro::Task<> showFolderAway(StorageProfile profile, SyncFolder folder);
    QCoro::Task<> watchAgain(StorageProfile profile, SyncFolder folder);

    SyncSettingsRepository& settingsRepository_;
    SyncFoldersState& foldersState_;
    ProfileSession& session_;
    FolderSync folderSync_;
    WatcherFactory watcherFactory_;
    std::map<QString, std::unique_ptr<DirectoryWatcher>> watchers_; // by pair key
    std::optional<QString> watchedProfileKey_;
    QStringList runningKeys_;
    QStringList rerunKeys_;
    QHash<QString, WatchedPath> changedWhileRunning_; // by path key
    QHash<QString, int> heldPaths_;
    QHash<QString, AwayFolder> awayFolders_; // by pair key
    QTimer awayCheck_;
};

} // namespace tessary
