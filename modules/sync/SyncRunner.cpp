/*
 * Turns requests to sync a folder pair into engine runs and decides what happens to a request that
 * finds its pair or path busy. Watcher events, profile starts and changed remote objects pass
 * through runLogged to runPartialSync, which hands an empty path on to runSync; both reach the
 * engine through runFolder. A Running object lists a run's keys in runningKeys_ while the run
 * lasts, and new requests are checked against that list. Apart from the runs, the engine's signals
 * keep a count of holds per path for the watchers, and a timer looks for folders that went away.
 */
#include "sync/SyncRunner.h"

#include "core/CrashReporter.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "platform/SecretMask.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"
#include "storage/SorviError.h"
#include "sync/RemoteTrees.h"
#include "sync/SyncEngine.h"
#include "sync/SyncFoldersState.h"
#include "sync/SyncSettingsRepository.h"

#include <exception>
#include <stdexcept>

namespace tessary {

namespace {

QString errorText(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

bool isUnder(const QString& path, const QString& folder)
{
    // The added slash keeps "/a/bc" from counting as under "/a/b". A folder that ends in a slash
    // is compared as it is, so "/a" is not under "/a/".
    return path == folder || path.startsWith(folder.endsWith(u'/') ? folder : folder + u'/');
}

// The event's path below the pair's folder ("" for the folder itself).
QString relativeLocalPath(const QString& localPath, const QString& path)
{
    // For localPath "/home/a" and path "/home/a/x/y.txt" this leaves "/x/y.txt", and the slash
    // goes next. If localPath ends in a slash, the rest has none to drop.
    QString rel = path.startsWith(localPath) ? path.mid(localPath.size()) : path;
    if (rel.startsWith(u'/'))
        rel.remove(0, 1);
    return rel;
}

} // namespace

// The keys of one run in runningKeys, from its start to its end, however it ends.
class SyncRunner::Running {
public:
    Running(SyncRunner& runner, QStringList keys, Logger logger, QString finished, QString localPath)
        : runner_(runner), keys_(std::move(keys)), logger_(std::move(logger)), finished_(std::move(finished)),
          localPath_(std::move(localPath))
    {
        // Appended even when a key is there already: two path runs of one pair list the pair key
        // twice, and each takes out one at its end, so the pair stays busy until the last is over.
        runner_.setRunningKeys(runner_.runningKeys_ + keys_);
    }
    ~Running()
    {
        QStringList keys = runner_.runningKeys_;
        for (const QString& key : std::as_const(keys_))
            keys.removeOne(key);
        runner_.setRunningKeys(std::move(keys));
        // While another run of the pair is going, its holds may still be needed, so only the last
        // run to end clears what is left.
        if (!runner_.runningKeys_.contains(keys_.first()))
            runner_.releaseHoldsUnder(localPath_);
        logger_.info(finished_);
    }
    // A copy's destructor would take the keys out a second time, and with them the entry of
    // another run.
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;

private:
    SyncRunner& runner_;
    // The pair key has to come first, since the destructor uses first() to ask whether the pair is
    // still busy; the list must not be empty.
    QStringList keys_;
    Logger logger_;
    QString finished_;
    QString localPath_;
};

SyncRunner::SyncRunner(SyncSettingsRepository& settingsRepository, SyncFoldersState& foldersState, SyncEngine& engine,
                       ProfileSession& session)
    : settingsRepository_(settingsRepository), foldersState_(foldersState), session_(session),
      folderSync_([&engine](SyncFolder folder, QString subPath, DeletionApproval approval) {
          // The engine is captured by reference and has to outlive this object.
          return engine.syncFolder(std::move(folder), std::move(subPath), std::move(approval));
      }),
      watcherFactory_([](const QString& localPath) { return std::make_unique<DirectoryWatcher>(localPath); })
{
    connect(&engine, &SyncEngine::localPathChanging, this, &SyncRunner::holdPath);
    connect(&engine, &SyncEngine::localPathSettled, this, &SyncRunner::releasePath);
    // Only the interval is set here; the timer starts when a folder goes away.
    awayCheck_.setInterval(awayCheckIntervalMs);
    connect(&awayCheck_, &QTimer::timeout, this, &SyncRunner::watchReturnedFolders);
}

SyncRunner::~SyncRunner() = default;

DirectoryWatcher* SyncRunner::watcherOf(const SyncFolder& folder) const
{
    const auto found = watchers_.find(syncPairKey(folder));
    return found == watchers_.end() ? nullptr : found->second.get();
}

void SyncRunner::setRunningKeys(QStringList keys)
{
    runningKeys_ = std::move(keys);
    Q_EMIT changed();
}

// Takes references, so the task has to be awaited while they live. Both callers await it in the
// call's own expression, with values that their coroutine frames hold.
QCoro::Task<bool> SyncRunner::runFolder(const StorageProfile& profile, const SyncFolder& folder, const QString& subPath,
                                        DeletionApproval approval)
{
    // The engine runs on the active profile; the pair belongs to `profile`. Checked in the same
    // stretch of the event loop in which the engine takes the active profile.
    const std::optional<StorageProfile>& active = session_.activeProfile();
    if (!active || profileStorageKey(*active) != profileStorageKey(profile)) {
        Logger(syncLoggerName(folder)).info("Sync [" + folder.localPath + "] cancelled");
        // True means stopped: runSync then makes no further pass and leaves "lastSynced" alone.
        co_return true;
    }
    co_return co_await folderSync_(folder, subPath, std::move(approval));
}

QCoro::Task<SyncFolder> SyncRunner::runSync(StorageProfile profile, SyncFolder folder, DeletionApproval approval)
{
    if (!folder.enabled)
        co_return folder;
    const Logger logger(syncLoggerName(folder));
    logger.info("Starting sync [" + folder.localPath + "]");
    const QString key = syncPairKey(folder);
    if (runningKeys_.contains(key)) {
        // Each request adds its own entry, and the loop below takes out one per pass. Only the key
        // is kept, so an approval that came with the request is not used.
        rerunKeys_.append(key);
        logger.info("Sync [" + folder.localPath + "] already running");
        co_return folder;
    }
    // Declared outside the try block so that the pair stays busy until the outcome, a failure
    // included, has been stored.
    const Running running(*this, {key}, logger, "Finished sync [" + folder.localPath + "]", folder.localPath);
    // A catch handler cannot contain co_await, so the handlers only note the failure, and it is
    // stored after them.
    QString kind;
    QString text;
    try {
        bool stopped = false;
        // With two requests during the first pass, passes 2 and 3 each take out one entry and pass
        // 4 finds none and ends the loop. The first pass runs without looking at the entries, so
        // those left by a stopped run are served after it.
        for (int count = 1;; ++count) {
            if (count > 1) {
                // A stopped pair (disabled, deleted, another profile) is not run again; its requests
                // wait for its next run.
                if (stopped || !rerunKeys_.removeOne(key))
                    break;
                logger.info("Rerunning sync [" + folder.localPath
                            + "] as it was requested during execution. Execution count: " + QString::number(count));
            }
            // Named: g++ 12 destroys a temporary inside a co_await twice.
            DeletionApproval firstRunOnly = std::exchange(approval, {});
            stopped = co_await runFolder(profile, folder, {}, std::move(firstRunOnly));
        }
        // The last pass decides: a rerun that stopped leaves "lastSynced" unwritten even if the
        // pass before it went to its end.
        if (!stopped) {
            co_await settingsRepository_.setLastSynced(profile, folder);
            reloadFolders(profile);
        }
        co_return folder;
    } catch (const std::logic_error& error) {
        // std::logic_error derives from std::exception, so its handler has to stand before the
        // general one.
        kind = QStringLiteral("Error");
        text = errorText(error);
    } catch (const SorviError& error) {
        kind = QStringLiteral("SorviError");
        text = error.message();
    } catch (const std::exception& error) {
        kind = QStringLiteral("Exception");
        text = errorText(error);
        // The error is stored for all three kinds of failure below, but only this kind changes the
        // folder that is returned.
        folder.error = text;
    }
    logger.severe("Sync [" + folder.localPath + "] failed. " + kind + ": " + text);
    // The pair's tile shows it: no secret an error text carried.
    co_await settingsRepository_.setError(profile, folder, maskSecrets(text));
    reloadFolders(profile);
    co_return folder;
}

QCoro::Task<> SyncRunner::runPartialSync(StorageProfile profile, SyncFolder folder, QString relativePath)
{
    if (relativePath.isEmpty()) {
        // The pair's own folder or remote root: there is no path of it to run alone.
        co_await runSync(std::move(profile), std::move(folder));
        co_return;
    }
    const Logger logger(syncLoggerName(folder));
    const QString pairKey = syncPairKey(folder);
    // onWatchEvent builds the same key to find out whether this path is running, so the two have
    // to stay alike.
    const QString pathKey = pairKey + relativePath;
    if (runningKeys_.contains(pathKey))
        co_return;
    // Holds an exception meant for the caller until the follow-up run has been started; thrown
    // from the handler, it would skip that.
    std::exception_ptr passOn;
    {
        // Its block ends before the follow-up below: with the path key still listed, the new run
        // would be dropped by the check above.
        const Running running(*this, {pairKey, pathKey}, logger, "Finished sync [" + relativePath + "]",
                              folder.localPath);
        try {
            // The result is not needed, as a path run writes no "lastSynced".
            co_await runFolder(profile, folder, relativePath);
        } catch (const std::logic_error& error) {
            logger.severe("Sync [" + relativePath + "] failed. Error: " + errorText(error));
        } catch (const SorviError&) {
            passOn = std::current_exception();
        } catch (const std::exception& error) {
            logger.severe("Sync [" + relativePath + "] failed. Exception: " + errorText(error));
            reloadFolders(profile); // a run that held deletions back stored its failure for the tile
        } catch (...) {
            passOn = std::current_exception();
        }
    }
    // A change the watcher saw while the path was syncing may have come after the run read it.
    if (const auto changed = changedWhileRunning_.find(pathKey); changed != changedWhileRunning_.end()) {
        // Copied because the erase destroys the stored value. The entry goes before the new run
        // starts, so that a change during that run can be noted under the same key.
        const WatchedPath again = changed.value();
        changedWhileRunning_.erase(changed);
        startLogged(again.profile, again.folder, again.relativePath);
    }
    if (passOn)
        std::rethrow_exception(passOn);
}

// Lets no failure of the run out, so callers that go through several pairs carry on with the next
// one.
QCoro::Task<> SyncRunner::runLogged(StorageProfile profile, SyncFolder folder, QString relativePath)
{
    // Taken before relativePath is moved into the run, as the log line at the end still needs it.
    const QString name = relativePath.isEmpty() ? folder.localPath : relativePath;
    QString text;
    try {
        co_await runPartialSync(std::move(profile), folder, std::move(relativePath));
        co_return;
    } catch (const std::exception& error) {
        text = errorText(error);
    } catch (...) {
        text = QStringLiteral("an error that is not an exception");
    }
    Logger(syncLoggerName(folder)).severe("Sync [" + name + "] failed. Exception: " + text);
}

void SyncRunner::startLogged(const StorageProfile& profile, const SyncFolder& folder, const QString& relativePath)
{
    // runLogged takes its arguments by value, so the run does not depend on the caller's
    // references once this returns.
    startReported(QStringLiteral("Folder sync"), runLogged(profile, folder, relativePath));
}

QCoro::Task<> SyncRunner::syncAffectedPairs(StorageProfile profile, QString objectKey)
{
    QString plain;
    QList<SyncFolder> pairs;
    try {
        // The remote roots are compared as plain paths, so the stored key is decrypted first; a
        // key that cannot be decrypted ends here with a warning.
        plain = decryptRemotePath(objectKey, profile);
        if (!Platform::runsFolderSync())
            co_return;
        pairs = co_await settingsRepository_.listSyncFolders(profile, true);
    } catch (const std::exception& error) {
        instanceLogger().warning("The folder pairs of " + objectKey + " were not synced: " + errorText(error));
        co_return;
    }
    for (const SyncFolder& pair : std::as_const(pairs)) {
        const QString prefix = remoteKeyPrefix(pair.remotePath);
        // With the prefix "docs/", the object "docs/a/b.txt" becomes a run of "a/b.txt". An object
        // equal to the prefix leaves an empty path, which syncs the whole pair. Several pairs can
        // match, and they run one after another.
        if (plain.startsWith(prefix))
            co_await runLogged(profile, pair, plain.mid(prefix.size()));
    }
}

QCoro::Task<> SyncRunner::restartSyncForProfile(std::optional<StorageProfile> profile)
{
    if (!profile)
        co_return;
    QList<SyncFolder> pairs;
    try {
        pairs = co_await settingsRepository_.listSyncFolders(*profile, true);
    } catch (const std::exception& error) {
        instanceLogger().warning("Folder sync not started: " + errorText(error));
        co_return;
    }
    // The empty path makes each of these a whole-pair run.
    for (const SyncFolder& pair : std::as_const(pairs))
        co_await runLogged(*profile, pair, {});
}

QCoro::Task<> SyncRunner::startWatchers(std::optional<StorageProfile> profile)
{
    if (!profile)
        co_return;
    // Set before the pairs are read, so it names the profile even when reading them fails and
    // while the watchers are still being made.
    watchedProfileKey_ = profileStorageKey(*profile);
    QList<SyncFolder> pairs;
    try {
        pairs = co_await settingsRepository_.listSyncFolders(*profile, true);
    } catch (const std::exception& error) {
        instanceLogger().warning("Folder watchers not started: " + errorText(error));
        co_return;
    }
    for (const SyncFolder& pair : std::as_const(pairs)) {
        QString text;
        try {
            co_await watchPair(*profile, pair);
            continue;
        } catch (const std::exception& error) {
            text = errorText(error);
        }
        Logger(syncLoggerName(pair)).severe("Watching [" + pair.localPath + "] failed: " + text);
    }
}

QCoro::Task<> SyncRunner::watchPair(StorageProfile profile, SyncFolder folder)
{
    co_await stopWatcher(folder);
    std::unique_ptr<DirectoryWatcher> watcher = watcherFactory_(folder.localPath);
    // The signals are connected before start, so nothing reported from then on is missed. The
    // handlers keep copies of the profile and the pair as they are now, which is why onWatchEvent
    // looks the pair up again.
    connect(watcher.get(), &DirectoryWatcher::changed, this, [this, profile, folder](const DirectoryEvent& event) {
        startReported(QStringLiteral("Folder sync"), onWatchEvent(profile, folder, event));
    });
    connect(watcher.get(), &DirectoryWatcher::changesLost, this, [this, profile, folder](const QString& reason) {
        Logger(syncLoggerName(folder)).warning("Changes in [" + folder.localPath + "] were missed (" + reason
                                               + "); syncing the whole folder");
        startLogged(profile, folder, {});
    });
    connect(watcher.get(), &DirectoryWatcher::rootLost, this,
            [this, profile, folder](bool unmounted) { folderWentAway(profile, folder, unmounted); });
    // A new watcher has not heard of holds made before it existed; without this, a write the
    // engine has under way would come back as a change.
    for (auto held = heldPaths_.cbegin(); held != heldPaths_.cend(); ++held)
        watcher->hold(held.key());
    // When this throws, the new watcher is destroyed and the map keeps the old one, already
    // cancelled. Only a watcher that started replaces it.
    watcher->start();
    watchers_[syncPairKey(folder)] = std::move(watcher);
}

QCoro::Task<> SyncRunner::stopWatcher(SyncFolder folder)
{
    if (DirectoryWatcher* watcher = watcherOf(folder))
        watcher->cancel();
    // Otherwise the timer would start watching a stopped pair again as soon as its folder came
    // back.
    awayFolders_.remove(syncPairKey(folder));
    co_return;
}

QCoro::Task<> SyncRunner::cancelWatchers()
{
    // The cancelled watchers stay in the map until watchPair replaces them.
    for (const auto& [key, watcher] : watchers_)
        watcher->cancel();
    awayFolders_.clear();
    watchedProfileKey_.reset();
    co_return;
}

QString SyncRunner::folderAwayText(const SyncFolder& folder)
{
    return "Local folder [" + folder.localPath + "] is not available";
}

void SyncRunner::folderWentAway(const StorageProfile& profile, const SyncFolder& folder, bool unmounted)
{
    Logger(syncLoggerName(folder)).severe(folderAwayText(folder) + (unmounted ? "; it was unmounted" : ""));
    // After an unmount the identity of what the path names now is noted, to be told apart from the
    // returning folder. In the other case nothing is noted, and whatever folder appears at the
    // path counts as back.
    awayFolders_.insert(syncPairKey(folder),
                        {profile, folder, unmounted ? localFolderId(folder.localPath) : std::nullopt});
    // Starting a running timer begins its interval anew, so another folder going away puts off the
    // next look.
    awayCheck_.start();
    startReported(QStringLiteral("Folder sync"), showFolderAway(profile, folder));
}

QCoro::Task<> SyncRunner::showFolderAway(StorageProfile profile, SyncFolder folder)
{
    const std::optional<QString> text = folderAwayText(folder); // named: see runSync
    co_await settingsRepository_.setError(profile, folder, text);
    reloadFolders(profile);
}

void SyncRunner::watchReturnedFolders()
{
    // Gathered first and started after the loop, because watchAgain reaches stopWatcher, which
    // removes from awayFolders_ and would disturb the iteration.
    QList<AwayFolder> back;
    for (auto away = awayFolders_.begin(); away != awayFolders_.end();) {
        const std::optional<LocalFolderId> id = localFolderId(away->folder.localPath);
        // Still away when the path names nothing, or names the same folder as just after the
        // unmount. With an empty notBack, an identity that was found never equals it.
        if (!id || id == away->notBack) {
            ++away;
            continue;
        }
        back.append(*away);
        away = awayFolders_.erase(away);
    }
    // Stopped before the pairs are started: a watchAgain that fails puts its folder back and
    // starts the timer, which a later stop would undo.
    if (awayFolders_.isEmpty())
        awayCheck_.stop();
    for (const AwayFolder& folder : std::as_const(back))
        startReported(QStringLiteral("Folder sync"), watchAgain(folder.profile, folder.folder));
}

QCoro::Task<> SyncRunner::watchAgain(StorageProfile profile, SyncFolder folder)
{
    QString text;
    try {
        // Watched before it is synced, so that changes made during the sync are reported.
        co_await watchPair(profile, folder);
        // Whatever changed while it was away; a clean run clears the pair's error.
        co_await runLogged(profile, folder, {});
        co_return;
    } catch (const std::exception& error) {
        text = errorText(error);
    }
    // Gone again before it could be watched: looked for again.
    Logger(syncLoggerName(folder)).severe("Watching [" + folder.localPath + "] failed: " + text);
    // stopWatcher has already taken the entry out, so it is put back for the timer to find.
    awayFolders_.insert(syncPairKey(folder), {profile, folder, std::nullopt});
    awayCheck_.start();
}

QCoro::Task<> SyncRunner::onWatchEvent(StorageProfile profile, SyncFolder folder, DirectoryEvent event)
{
    // Only the last part of the path is tested. Without a slash lastIndexOf gives -1, and the test
    // starts at 0, the whole path.
    if (event.path.mid(event.path.lastIndexOf(u'/') + 1).startsWith(u'.'))
        co_return;
    const QString rel = relativeLocalPath(folder.localPath, event.path);
    // A path run takes files only: a folder that appears reports its files itself. One that went
    // away at once (moved out) took its files along unreported, which only a whole-pair run sees.
    if (event.directory && !rel.isEmpty() && event.change != DirectoryChange::removed)
        co_return;
    // A file "a/b.txt" gets a run of its own. A directory event that comes this far, the pair's
    // folder itself or a removed folder, gets an empty path and so a whole-pair run.
    const QString runPath = event.directory ? QString() : rel;
    QString text;
    try {
        const std::optional<SyncFolder> current = co_await settingsRepository_.findEnabledSyncFolder(profile, folder);
        if (!current || !current->enabled)
            co_return;
        const QString pathKey = syncPairKey(folder) + runPath;
        // A whole-pair request is not kept here, since runSync queues it in rerunKeys_ when the
        // pair is busy.
        if (!runPath.isEmpty() && runningKeys_.contains(pathKey)) {
            // A further change of the same path replaces the entry, so however many come during
            // the run, one follow-up takes them in.
            changedWhileRunning_.insert(pathKey, {profile, folder, runPath});
            co_return;
        }
        co_await runLogged(profile, folder, runPath);
        co_return;
    } catch (const std::exception& error) {
        text = errorText(error);
    }
    Logger(syncLoggerName(folder)).severe("Sync [" + rel + "] failed. Exception: " + text);
}

void SyncRunner::reloadFolders(const StorageProfile& profile)
{
    // The screens show the active profile's pairs, never those of a run that outlived a switch.
    const std::optional<StorageProfile>& active = session_.activeProfile();
    if (!active || profileStorageKey(*active) != profileStorageKey(profile))
        return;
    // The lambda captures nothing and takes what it needs as parameters: those are kept in the
    // coroutine's frame, while captures would be gone with the lambda object once this statement
    // ends.
    startReported(QStringLiteral("Reloading the folder pairs"),
                  [](SyncFoldersState& state, StorageProfile profile) -> QCoro::Task<> {
                      co_await state.reload(std::move(profile));
                  }(foldersState_, profile));
}

void SyncRunner::holdPath(const QString& path)
{
    // A path not yet listed starts at 0, so the first hold goes on to tell the watchers; a second
    // finds 1 and only raises the count to 2.
    if (heldPaths_[path]++ > 0)
        return;
    for (const auto& [key, watcher] : watchers_) {
        if (isUnder(path, watcher->root()))
            watcher->hold(path);
    }
}

void SyncRunner::releasePath(const QString& path)
{
    const auto held = heldPaths_.find(path);
    // A count of 2 falls to 1 and the path stays held; 1 falls to 0 and the watchers are told. A
    // path no longer listed, as after releaseHoldsUnder, is ignored.
    if (held == heldPaths_.end() || --held.value() > 0)
        return;
    heldPaths_.erase(held);
    for (const auto& [key, watcher] : watchers_) {
        if (isUnder(path, watcher->root()))
            watcher->release(path);
    }
}

void SyncRunner::releaseHoldsUnder(const QString& localPath)
{
    // isUnder would not count the folder itself as under "/a/", so the slash is cut off; the root
    // "/" stays whole.
    const QString root = localPath.endsWith(u'/') && localPath.size() > 1 ? localPath.chopped(1) : localPath;
    // keys() returns a list of its own, so releasePath can erase entries during the loop.
    for (const QString& path : heldPaths_.keys()) {
        if (isUnder(path, root)) {
            // Set to 1 so that a single release ends the hold: a count of 3 becomes 1, then 0.
            heldPaths_[path] = 1;
            releasePath(path);
        }
    }
}

} // namespace tessary
