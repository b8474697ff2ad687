/*
 * Changes real files in a watched local folder and checks which sync runs follow. Events read from
 * inotify are gathered per path until a quiet period on the test clock has passed, and then a run
 * starts for that path, or for the whole pair when single paths are not enough. Some tests script
 * the runs and compare only their sub-paths; others let the engine work and read the object back
 * from the bucket. The usual order is to start the watchers, change a file, settle the watcher,
 * wait for idle and then compare, because a run has no chance to appear before the watcher is
 * settled.
 */
#include "SyncRunnerFixture.h"

#include "support/Async.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace tessary::test {
namespace {

// Creates missing parent folders and replaces the whole content; the file is closed on return,
// which completes the change for the watcher. A failed assertion leaves only this helper, not the
// calling test.
void write(const QString& path, const QByteArray& content = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

// A watched pair whose runs are scripted and end at once; its whole tree is watched.
struct WatchedPair : SyncRunnerFixture {
    WatchedPair()
    {
        // Scripting comes before the watchers start, so that no run they cause reaches the real
        // engine.
        script();
        run(runner->startWatchers(profile));
        watcher();
    }
    // The path runs the changes made by `change` start once quiet.
    QStringList runsAfter(const std::function<void()>& change)
    {
        // Runs left from the setup must not count. Settling comes before waiting, since a pair
        // whose change has not yet started a run is already idle.
        script().runs.clear();
        change();
        settleWatcher();
        waitIdle();
        return script().subPaths();
    }
};

TEST(SyncWatch, ChangesStartPathRuns)
{
    struct Case {
        const char* name;
        // Prepares files that the change needs; runs it causes are finished and dropped before the
        // change is made.
        std::function<void(WatchedPair&)> before;
        std::function<void(WatchedPair&)> change;
        QStringList runs;
    };
    const QList<Case> cases{
        {"create", {}, [](WatchedPair& p) { write(p.localPath("a.txt")); }, {"a.txt"}},
        {"write and close", [](WatchedPair& p) { write(p.localPath("a.txt")); },
         [](WatchedPair& p) { write(p.localPath("a.txt"), "new"); }, {"a.txt"}},
        {"move in", [](WatchedPair& p) { write(p.folder.filePath("outside.txt")); },
         [](WatchedPair& p) { ASSERT_TRUE(QFile::rename(p.folder.filePath("outside.txt"), p.localPath("in.txt"))); },
         {"in.txt"}},
        {"move out", [](WatchedPair& p) { write(p.localPath("a.txt")); },
         [](WatchedPair& p) { ASSERT_TRUE(QFile::rename(p.localPath("a.txt"), p.folder.filePath("out.txt"))); },
         {"a.txt"}},
        {"delete", [](WatchedPair& p) { write(p.localPath("sub/a.txt")); },
         [](WatchedPair& p) { ASSERT_TRUE(QFile::remove(p.localPath("sub/a.txt"))); }, {"sub/a.txt"}},
        {"new sub-folder filled at once", {},
         [](WatchedPair& p) {
             // Inotify does not watch sub-folders by itself, and both files exist before the
             // watcher has read that the folder was made. They are found only if the new folder's
             // content is looked through as well.
             write(p.localPath("new/a.txt"));
             write(p.localPath("new/b.txt"));
         },
         {"new/a.txt", "new/b.txt"}},
        {"dot-file", {}, [](WatchedPair& p) { write(p.localPath(".hidden")); }, {}},
        // The engine skips what lies under a hidden folder; the watcher does not judge it.
        {"file under a hidden folder", {}, [](WatchedPair& p) { write(p.localPath("sub/.git/x")); }, {"sub/.git/x"}},
        // A folder moved out takes its files along unreported: the whole pair runs.
        {"folder moved out", [](WatchedPair& p) { write(p.localPath("dir/a.txt")); },
         [](WatchedPair& p) { ASSERT_TRUE(QDir().rename(p.localPath("dir"), p.folder.filePath("dir-away"))); }, {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pair for each case keeps files and pending events of one case out of the next.
        WatchedPair p;
        // Cases without a setup hold an empty function, and calling that would throw.
        if (c.before) {
            c.before(p);
            p.settleWatcher();
            p.waitIdle();
        }
        EXPECT_EQ(p.runsAfter([&] { c.change(p); }), c.runs);
    }
}

TEST(SyncWatch, EventAfterThePairWasDisabledStartsNothing)
{
    WatchedPair p;
    // The test does not stop the watcher itself; the pair is only disabled in the settings.
    run(p.settings->setEnabled(p.profile, p.pair, false));
    EXPECT_EQ(p.runsAfter([&] { write(p.localPath("a.txt")); }), QStringList{});
}

TEST(SyncWatch, BurstIsOneRunAndAChangeDuringItExactlyOneMore)
{
    WatchedPair p;
    ScriptedRuns& script = p.script();
    // Five writes 300 ms apart spread over 1500 ms. Reading the events after each one lets the
    // watcher see them at their own time, so a pause of 300 ms must not pass for quiet.
    for (int i = 0; i < 5; ++i) {
        write(p.localPath("a.txt"), QByteArray::number(i));
        p.watcher().readEvents();
        p.clock->advance(300);
    }
    // Set before settling, so that the first run stays open and the next writes fall into it.
    script.holdNew = true;
    p.settleWatcher();
    waitUntil([&] { return script.runs.size() == 1; });
    // Two more changes while the run goes: one run after it.
    for (int i = 0; i < 2; ++i) {
        write(p.localPath("a.txt"), "during");
        p.settleWatcher();
    }
    // Cleared before the release, or the follow-up run would be held as well and the pair would
    // not become idle.
    script.holdNew = false;
    script.release(0);
    waitUntil([&] { return script.runs.size() == 2; });
    p.waitIdle();
    // A second round gives a surplus third run the chance to show up before the count is compared.
    p.settleWatcher();
    p.waitIdle();
    EXPECT_EQ(script.subPaths(), QStringList({"a.txt", "a.txt"}));
}

TEST(SyncWatch, LostChangesGiveOneWholePairRun)
{
    for (const bool overflow : {true, false}) {
        SCOPED_TRACE(overflow ? "overflow" : "no watch left");
        WatchedPair p;
        // Fails for the one folder name as the system does when the user's limit of watches is
        // reached, with -1 and ENOSPC; every other path gets a real watch.
        p.addWatch = [](int fd, const QByteArray& path, std::uint32_t mask) {
            if (path.endsWith("/too-many")) {
                errno = ENOSPC;
                return -1;
            }
            return ::inotify_add_watch(fd, path.constData(), mask);
        };
        // The constructor has already started a watcher, so the pair is watched again now that
        // addWatch is replaced.
        run(p.runner->watchPair(p.profile, p.pair));
        // Its first walk in, so that the folder below is met only as the change it is.
        DirectoryWatcher& watcher = p.watcher();
        LogCapture log(syncLoggerName(p.pair));
        p.script().runs.clear();
        // Filling the real kernel queue would take thousands of events, so the signal is sent by
        // hand.
        if (overflow)
            Q_EMIT watcher.changesLost("the system's queue of file changes overflowed");
        else
            QDir().mkpath(p.localPath("too-many"));
        watcher.readEvents();
        p.waitIdle();
        EXPECT_EQ(p.script().subPaths(), QStringList{""});
        EXPECT_EQ(log.lines().filter("were missed").size(), 1) << log.lines().join('\n').toStdString();
    }
}

TEST(SyncWatch, PairWhoseFolderCannotBeWatchedIsLoggedAndTheOthersStart)
{
    SyncRunnerFixture f;
    f.script();
    // Differs from the fixture's pair only in its folder, which is not created.
    SyncFolder missing = f.pair;
    missing.localPath = f.folder.filePath("missing");
    run(f.settings->insert(f.profile, missing));
    LogCapture log(syncLoggerName(missing));
    run(f.runner->startWatchers(f.profile));
    // One pair's failure must stay its own: starting the watchers still succeeds for the pair
    // whose folder exists.
    EXPECT_TRUE(f.watcher().isActive());
    EXPECT_EQ(f.runner->watcherOf(missing), nullptr);
    EXPECT_EQ(log.lines().filter("SEVERE Watching [" + missing.localPath + "] failed").size(), 1);
}

TEST(SyncWatch, SavedFileLandsInTheBucketAndTheSyncsOwnDownloadStartsNoRun)
{
    SyncRunnerFixture f(SyncMode::twoway);
    run(f.runner->startWatchers(f.profile));
    write(f.localPath("saved.txt"), "saved");
    f.settleWatcher();
    f.waitIdle();
    EXPECT_EQ(f.engineRuns, QStringList{"saved.txt"});
    EXPECT_EQ(f.readRemote("saved.txt"), QByteArray("saved"));

    f.putRemote("fetched.txt", "from the bucket");
    run(f.runner->runSync(f.profile, f.pair));
    ASSERT_EQ(f.readLocal("fetched.txt"), QByteArray("from the bucket"));
    // Drops the run asked for above, so that only a run started by the watcher can appear below.
    f.engineRuns.clear();
    f.settleWatcher();
    f.waitIdle();
    EXPECT_EQ(f.engineRuns, QStringList{}) << "the download's own change started a run";
    // The user's own edit afterwards still counts.
    write(f.localPath("fetched.txt"), "edited");
    f.settleWatcher();
    f.waitIdle();
    EXPECT_EQ(f.engineRuns, QStringList{"fetched.txt"});
    EXPECT_EQ(f.readRemote("fetched.txt"), QByteArray("edited"));
}

TEST(SyncWatch, FileWrittenInPiecesIsUploadedOnceWhole)
{
    SyncRunnerFixture f(SyncMode::twoway);
    run(f.runner->startWatchers(f.profile));
    // Opened directly and kept open across the pieces, because the write helper closes the file
    // each time.
    const int fd = ::open(QFile::encodeName(f.localPath("big.bin")).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    QByteArray whole;
    for (int piece = 0; piece < 6; ++piece) {
        const QByteArray bytes(1000, char('a' + piece));
        ASSERT_EQ(::write(fd, bytes.constData(), bytes.size()), bytes.size());
        whole += bytes;
        // The file stays open for 6 pauses of 500 ms, 3000 ms in all. A run started in one of them
        // would upload only part of the 6000 bytes and show up as an extra entry in engineRuns.
        f.watcher().readEvents();
        f.clock->advance(500);
    }
    ::close(fd);
    f.settleWatcher();
    f.waitIdle();
    EXPECT_EQ(f.engineRuns, QStringList{"big.bin"});
    EXPECT_EQ(f.readRemote("big.bin"), whole);
}

TEST(SyncWatch, PathHeldByARunThatFailedIsLetGoWhenTheRunEnds)
{
    WatchedPair p;
    ScriptedRuns& script = p.script();
    script.runs.clear();
    script.holdNew = true;
    // The return is never reached; it gives the lambda its bool result type.
    script.ends.push_back([] { throw std::runtime_error("failed between writing the file and its row"); return false; });
    // Kept without waiting for it, since the run is held until the release below.
    auto whole = p.runner->runSync(p.profile, p.pair);
    // A scripted run writes no files, so the engine's announcement is made by hand. It has to come
    // before the write, or the watcher would take the change for the user's.
    Q_EMIT p.engine->localPathChanging(p.localPath("a.txt"));
    write(p.localPath("a.txt"));
    p.settleWatcher();
    EXPECT_EQ(script.subPaths(), QStringList{""}) << "the run's own write started a run";
    script.holdNew = false;
    script.release(0);
    run(std::move(whole));
    // Lets a full quiet period pass after the run's end, so that the next write is clearly a later
    // change.
    p.clock->advance(DirectoryWatcher::quietPeriodMs);
    EXPECT_EQ(p.runsAfter([&] { write(p.localPath("a.txt"), "the user's edit"); }), QStringList{"a.txt"});
}

// The tree is watched on a worker thread: a file made deep down right after the start, before the
// walk reached its folder (walked last, behind a thousand others), is still synced. (The mode
// that reads no delete markers: a thousand local-only folders cost no version listings.)
TEST(SyncWatch, FileMadeDeepInTheTreeRightAfterTheStartIsSynced)
{
    SyncRunnerFixture f(SyncMode::tocloud_compat);
    // Spreads the folders over 20 parents of 50 each: i = 999 gives a19/b999.
    for (int i = 0; i < 1000; ++i)
        ASSERT_TRUE(QDir().mkpath(f.localPath(QStringLiteral("a%1/b%2").arg(i / 50).arg(i))));
    QString deep = QStringLiteral("z");
    for (int depth = 0; depth < 30; ++depth)
        deep += QStringLiteral("/d%1").arg(depth);
    ASSERT_TRUE(QDir().mkpath(f.localPath(deep)));
    f.engineRuns.clear();
    run(f.runner->startWatchers(f.profile));
    // The watcher is not fetched before this write, as that could let the first walk finish and
    // remove the race under test.
    write(f.localPath(deep + "/new.txt"), "new");
    f.settleWatcher();
    f.waitIdle();
    // Only the uploaded content is checked, because the file may be met by the walk or by an
    // event.
    EXPECT_EQ(f.readRemote(deep + "/new.txt"), QByteArray("new"));
}

// The pair's folder removed: the pair shows why it no longer syncs. Made again, it is watched
// again and syncs, and the failure goes.
TEST(SyncWatch, FolderRemovedAndMadeAgainIsWatchedAgain)
{
    SyncRunnerFixture f(SyncMode::twoway);
    run(f.runner->startWatchers(f.profile));
    const QString away = "Local folder [" + f.pair.localPath + "] is not available";
    ASSERT_TRUE(QDir(f.pair.localPath).removeRecursively());
    f.settleWatcher();
    f.waitIdle();
    // The error reaches the stored pair and the folder state separately, so each is waited for.
    waitUntil([&] { return f.storedPair().error == away; });
    EXPECT_FALSE(f.watcher().isActive());
    waitUntil([&] { return !f.foldersState->folders().isEmpty() && f.foldersState->folders().first().error == away; });
    f.runner->watchReturnedFolders();
    EXPECT_FALSE(f.watcher().isActive()) << "watched while still away";

    ASSERT_TRUE(QDir().mkpath(f.pair.localPath));
    // The same call that left the pair unwatched a moment ago must now succeed, with no restart of
    // all watchers.
    f.runner->watchReturnedFolders();
    waitUntil([&] { return f.watcher().isActive(); });
    f.waitIdle();
    EXPECT_EQ(f.storedPair().error, std::nullopt);
    write(f.localPath("back.txt"), "back");
    f.settleWatcher();
    f.waitIdle();
    EXPECT_EQ(f.readRemote("back.txt"), QByteArray("back"));
}

TEST(SyncWatch, AfterAProfileSwitchTheOldPairsFolderStartsNothing)
{
    WatchedPair p;
    // The reference is used after cancelWatchers, so the test relies on the watcher object
    // outliving its cancellation.
    DirectoryWatcher& old = p.watcher();
    run(p.runner->cancelWatchers());
    StorageProfile other = p.profile;
    // Only the bucket differs, which is enough for another profile key, while the local folder
    // stays the same.
    other.bucketName = p.peer.freshBucket();
    p.harness->session.setActiveProfile(other);
    run(p.runner->startWatchers(other));
    p.script().runs.clear();
    write(p.localPath("a.txt"));
    // Reading by hand and passing the quiet period gives the old watcher every chance to start a
    // run.
    old.readEvents();
    p.clock->advance(DirectoryWatcher::quietPeriodMs);
    p.waitIdle();
    EXPECT_TRUE(p.script().runs.empty());
    EXPECT_EQ(p.runner->watchedProfileKey(), profileStorageKey(other));
    EXPECT_FALSE(old.isActive());
}

} // namespace
} // namespace tessary::test
