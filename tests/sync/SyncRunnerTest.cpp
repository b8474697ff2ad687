/*
 * Checks how the runner queues, repeats, logs and records runs, using runs that the test holds
 * open, stops or makes throw. A test usually starts a run without awaiting it, makes more requests
 * while it is held, then releases it and looks at the recorded runs, the pair's log and the stored
 * pair. Later tests cover which pairs a changed object key reaches and the restart of a whole
 * profile.
 */
#include "SyncRunnerFixture.h"

#include "platform/Platform.h"
#include "storage/RemotePath.h"
#include "storage/SorviError.h"
#include "support/Async.h"
#include "support/LogCapture.h"

#include <QDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tessary::test {
namespace {

// Requests that arrive during a whole-pair run are counted and served one after another, not
// merged and not run side by side. With two requests there are three runs, the rerun lines end in
// "2" and "3", and lastSynced is written once, after the third.
TEST(SyncRunner, RequestsDuringARunGiveThatManyReruns)
{
    for (int requests : {0, 1, 2}) {
        SCOPED_TRACE(requests);
        SyncRunnerFixture f;
        ScriptedRuns& script = f.script();
        LogCapture log(syncLoggerName(f.pair));
        script.holdNew = true;
        auto first = f.runner->runSync(f.profile, f.pair);
        // The task starts running when it is called, so the first run is recorded before anything
        // is awaited.
        ASSERT_EQ(script.runs.size(), 1u);
        // These calls return at once although the first run is held, because they only leave a
        // rerun behind. Awaiting a real run here would hang.
        for (int i = 0; i < requests; ++i)
            run(f.runner->runSync(f.profile, f.pair));
        EXPECT_EQ(f.runner->rerunKeys().size(), requests);
        for (int index = 0; index <= requests; ++index) {
            // holdNew is still set, so each rerun is held as well and has to be released in its
            // turn before the next can appear.
            waitUntil([&] { return int(script.runs.size()) == index + 1; });
            EXPECT_FALSE(f.storedPair().lastSynced) << "lastSynced written before the last run ended";
            script.release(index);
        }
        run(std::move(first));
        EXPECT_EQ(int(script.runs.size()), 1 + requests);
        EXPECT_TRUE(f.runner->rerunKeys().isEmpty());
        EXPECT_TRUE(f.storedPair().lastSynced);
        QStringList counts;
        for (const QString& line : log.lines()) {
            // The last word of the line is the number of the run about to start.
            if (line.contains("Rerunning sync [" + f.pair.localPath + "] as it was requested during execution."))
                counts.append(line.section(u' ', -1));
        }
        // The expected list is cut to the number of requests: none for 0, "2" for 1, and "2", "3"
        // for 2.
        EXPECT_EQ(counts, QStringList({"2", "3"}).mid(0, requests));
        EXPECT_EQ(log.lines().filter("Finished sync [").size(), 1);
    }
}

// A path run does not serve a whole-pair request made meanwhile. The request stays noted, and the
// next whole-pair run picks it up as a rerun, which gives the two empty sub-paths at the end.
TEST(SyncRunner, WholePairRequestDuringAPathRunWaitsForTheNextWholePairRun)
{
    SyncRunnerFixture f;
    ScriptedRuns& script = f.script();
    script.holdNew = true;
    auto pathRun = f.runner->runPartialSync(f.profile, f.pair, "a.txt");
    run(f.runner->runSync(f.profile, f.pair));
    EXPECT_EQ(script.subPaths(), QStringList{"a.txt"});
    // Cleared before the release, so that the later whole-pair runs end by themselves and can be
    // awaited.
    script.holdNew = false;
    script.release(0);
    run(std::move(pathRun));
    EXPECT_EQ(script.subPaths(), QStringList{"a.txt"}) << "the request ran on its own";

    run(f.runner->runSync(f.profile, f.pair));
    EXPECT_EQ(script.subPaths(), QStringList({"a.txt", "", ""}));
}

// A run that returns true was stopped. It must leave the time of the last complete run as it was,
// so one normal run comes first to give a value to compare with.
TEST(SyncRunner, StoppedLastRunLeavesLastSynced)
{
    SyncRunnerFixture f;
    ScriptedRuns& script = f.script();
    run(f.runner->runSync(f.profile, f.pair));
    const std::optional<QDateTime> synced = f.storedPair().lastSynced;
    ASSERT_TRUE(synced);

    script.ends.push_back([] { return true; });
    run(f.runner->runSync(f.profile, f.pair));
    EXPECT_EQ(f.storedPair().lastSynced, synced);
    // A stopped pair is not run again for a request that came in meanwhile.
    script.holdNew = true;
    script.ends.push_back([] { return true; });
    auto stopped = f.runner->runSync(f.profile, f.pair);
    run(f.runner->runSync(f.profile, f.pair));
    script.holdNew = false;
    // Index 2 is the held run: 0 was the normal one and 1 the first stopped one.
    script.release(2);
    run(std::move(stopped));
    EXPECT_EQ(script.runs.size(), 3u);
    // The request made during the stopped run is neither served nor forgotten.
    EXPECT_EQ(f.runner->rerunKeys().size(), 1);
    EXPECT_EQ(f.storedPair().lastSynced, synced);
}

TEST(SyncRunner, RunOfAnotherProfileThanTheActiveOneIsStopped)
{
    SyncRunnerFixture f;
    ScriptedRuns& script = f.script();
    StorageProfile other = f.profile;
    other.bucketName = "another-bucket";
    f.harness->session.setActiveProfile(other);
    run(f.runner->runSync(f.profile, f.pair));
    // The folder sync is not even called, so nothing is recorded.
    EXPECT_TRUE(script.runs.empty());
    f.harness->session.setActiveProfile(f.profile);
    EXPECT_FALSE(f.storedPair().lastSynced);
}

// Does not derive from std::exception, so a handler for that type does not catch it.
struct NotAnException {};

// Each kind of failure leaves lastSynced alone, clears the running keys and still logs the finish
// line. They differ in the log text, in whether the returned folder carries the error, and in
// whether the caller sees the throw.
TEST(SyncRunner, FailuresOfAWholePairRunByKind)
{
    struct Case {
        const char* name;
        std::function<bool()> end;
        QString logged;
        std::optional<QString> folderError;
        bool callerSeesThrow;
    };
    // The unreachable "return false" gives each lambda the return type bool. Without it the type
    // would be void, which std::function<bool()> does not accept.
    const QList<Case> cases{
        {"logic error", [] { throw std::out_of_range("index 7 out of range"); return false; },
         "failed. Error: index 7 out of range", std::nullopt, false},
        {"S3 error", [] { throw SorviError("NoSuchBucket"); return false; }, "failed. SorviError: NoSuchBucket",
         std::nullopt, false},
        {"runtime error", [] { throw std::runtime_error("disk gone"); return false; }, "failed. Exception: disk gone",
         "disk gone", false},
        {"another type", [] { throw NotAnException{}; return false; }, {}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SyncRunnerFixture f;
        ScriptedRuns& script = f.script();
        run(f.runner->runSync(f.profile, f.pair));
        const std::optional<QDateTime> synced = f.storedPair().lastSynced;
        ASSERT_TRUE(synced);
        // Capturing starts after the normal run, so the lines checked below come from the failing
        // run alone.
        LogCapture log(syncLoggerName(f.pair));
        script.ends.push_back(c.end);
        std::optional<SyncFolder> returned;
        bool thrown = false;
        try {
            returned = run(f.runner->runSync(f.profile, f.pair));
        } catch (const NotAnException&) {
            thrown = true;
        }
        EXPECT_EQ(thrown, c.callerSeesThrow);
        const SyncFolder stored = f.storedPair();
        EXPECT_EQ(stored.lastSynced, synced);
        EXPECT_TRUE(f.runner->runningKeys().isEmpty());
        ASSERT_FALSE(log.lines().isEmpty());
        EXPECT_EQ(log.lines().last(), "INFO Finished sync [" + f.pair.localPath + "]");
        // An unknown type is passed on to the caller without an error being stored, and there is
        // no returned folder to look at.
        if (c.callerSeesThrow) {
            EXPECT_FALSE(stored.error);
            continue;
        }
        EXPECT_TRUE(log.lines().contains("SEVERE Sync [" + f.pair.localPath + "] " + c.logged)) << log.lines().join('\n').toStdString();
        // The stored error is what follows the first ": ", so "failed. Error: index 7 out of
        // range" leaves "index 7 out of range".
        EXPECT_EQ(stored.error, c.logged.section(": ", 1));
        ASSERT_TRUE(returned);
        EXPECT_EQ(returned->error, c.folderError);
    }
}

// Uses the real engine, since script() is not called. A missing local folder counts as a finished
// run with an error: both lastSynced and the error are stored.
TEST(SyncRunner, DisabledPairLogsNothingAndMissingFolderStillGetsLastSynced)
{
    SyncRunnerFixture f;
    LogCapture log(syncLoggerName(f.pair));
    SyncFolder disabled = f.pair;
    disabled.enabled = false;
    run(f.runner->runSync(f.profile, disabled));
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_TRUE(f.engineRuns.isEmpty());

    ASSERT_TRUE(QDir(f.pair.localPath).removeRecursively());
    run(f.runner->runSync(f.profile, f.pair));
    EXPECT_TRUE(f.storedPair().lastSynced);
    EXPECT_EQ(f.storedPair().error, "Missing local folder");
}

// A path run holds two keys, the pair's own and the pair's followed by the path. The change signal
// comes once when both appear and once when both are gone; the dropped second request causes none.
TEST(SyncRunner, RunningKeysNameThePairAndThePathWhileTheyRun)
{
    SyncRunnerFixture f;
    ScriptedRuns& script = f.script();
    QList<QStringList> seen;
    QObject::connect(f.runner.get(), &SyncRunner::changed, [&] { seen.append(f.runner->runningKeys()); });
    script.holdNew = true;
    auto pathRun = f.runner->runPartialSync(f.profile, f.pair, "a.txt");
    const QString key = syncPairKey(f.pair);
    EXPECT_EQ(f.runner->runningKeys(), QStringList({key, key + "a.txt"}));
    // The same path again is dropped while it runs.
    run(f.runner->runPartialSync(f.profile, f.pair, "a.txt"));
    EXPECT_EQ(script.runs.size(), 1u);
    script.release(0);
    run(std::move(pathRun));
    EXPECT_EQ(seen, (QList<QStringList>{{key, key + "a.txt"}, {}}));
}

// The runs syncAffectedPairs starts, as "remote root -> path".
QStringList affectedRuns(SyncRunnerFixture& f, const QString& objectKey)
{
    // Drops the runs of earlier calls, so the result holds only those started for this key.
    f.script().runs.clear();
    run(f.runner->syncAffectedPairs(f.profile, objectKey));
    QStringList runs;
    for (const auto& r : f.script().runs)
        runs.append(r->folder.remotePath + " -> " + r->subPath);
    return runs;
}

// Replaces the fixture's pair with four whose remote roots overlap, so that one key can belong to
// several. Their order here is the order of the runs the tests expect.
void addPairs(SyncRunnerFixture& f)
{
    run(f.settings->remove(f.profile, f.pair));
    for (const QString root : {"docs/", "docs/sub/", "other/", "/"}) {
        SyncFolder pair = f.pair;
        // Slashes become underscores to keep each folder name a single path part: "docs/sub/"
        // gives "local-docs_sub_".
        pair.localPath = f.folder.filePath("local-" + QString(root).replace('/', '_'));
        pair.remotePath = root;
        run(f.settings->insert(f.profile, pair));
    }
}

// Each pair whose root is a prefix of the key gets a run over the rest of the key. "docs/sub/b" is
// "sub/b" for "docs/", "b" for "docs/sub/" and the whole key for "/", while "docsx/a" does not lie
// under "docs/".
TEST(SyncRunner, ChangedKeyRunsThePairsThatHoldIt)
{
    struct Case {
        QString key;
        QStringList runs;
    };
    const QList<Case> cases{
        {"docs/a.txt", {"docs/ -> a.txt", "/ -> docs/a.txt"}},
        {"docs/sub/b", {"docs/ -> sub/b", "docs/sub/ -> b", "/ -> docs/sub/b"}},
        {"docsx/a", {"/ -> docsx/a"}},
        // The pair's own root is a whole-pair run, never a path run over "".
        {"docs/", {"docs/ -> ", "/ -> docs/"}},
    };
    for (const std::optional<QString>& password : {std::optional<QString>(), std::optional<QString>("secret words")}) {
        SyncRunnerFixture f(SyncMode::twoway, password);
        addPairs(f);
        for (const Case& c : cases) {
            SCOPED_TRACE((c.key + (password ? " encrypted" : "")).toStdString());
            // With a password the key arrives encrypted, yet the runs must still name plain paths.
            EXPECT_EQ(affectedRuns(f, encryptRemotePath(c.key, f.profile)), c.runs);
        }
    }
}

TEST(SyncRunner, ChangedKeyRunsNothingOnPhones)
{
    SyncRunnerFixture f;
    addPairs(f);
    Platform::overrideForTesting(PlatformKind::Android);
    const QStringList runs = affectedRuns(f, "docs/a.txt");
    // The override is global, so it is taken back before the check and later tests see the real
    // platform.
    Platform::resetOverride();
    EXPECT_TRUE(runs.isEmpty());
}

TEST(SyncRunner, S3ErrorOfOnePairIsLoggedAndTheNextPairStillRuns)
{
    SyncRunnerFixture f;
    addPairs(f);
    SyncFolder docs = f.pair;
    // Must match the path addPairs builds for "docs/", as the logger is looked up by pair.
    docs.localPath = f.folder.filePath("local-docs_");
    docs.remotePath = "docs/";
    LogCapture log(syncLoggerName(docs));
    // Only the first run takes this end; the run of "/" finds the queue empty and ends normally.
    f.script().ends.push_back([] { throw SorviError("Access Denied"); return false; });
    EXPECT_EQ(affectedRuns(f, "docs/a.txt"), QStringList({"docs/ -> a.txt", "/ -> docs/a.txt"}));
    EXPECT_TRUE(log.lines().contains("SEVERE Sync [a.txt] failed. Exception: SorviError: Access Denied"))
        << log.lines().join('\n').toStdString();
}

TEST(SyncRunner, PathRunPassesAnS3ErrorOnAndLogsOthers)
{
    SyncRunnerFixture f;
    ScriptedRuns& script = f.script();
    LogCapture log(syncLoggerName(f.pair));
    script.ends.push_back([] { throw std::runtime_error("gone"); return false; });
    run(f.runner->runPartialSync(f.profile, f.pair, "a.txt"));
    EXPECT_TRUE(log.lines().contains("SEVERE Sync [a.txt] failed. Exception: gone"));
    script.ends.push_back([] { throw SorviError("Access Denied"); return false; });
    // Unlike other exceptions, an S3 error leaves the path run, but the running keys are still
    // cleared and the finish line is still written.
    EXPECT_THROW(run(f.runner->runPartialSync(f.profile, f.pair, "a.txt")), SorviError);
    EXPECT_TRUE(f.runner->runningKeys().isEmpty());
    EXPECT_EQ(log.lines().last(), "INFO Finished sync [a.txt]");
    EXPECT_FALSE(f.storedPair().error) << "a path run stores nothing";
}

TEST(SyncRunner, RestartRunsEveryEnabledPairInTurn)
{
    SyncRunnerFixture f;
    ScriptedRuns& script = f.script();
    SyncFolder second = f.pair;
    second.localPath = f.folder.filePath("second");
    run(f.settings->insert(f.profile, second));
    SyncFolder stopped = f.pair;
    stopped.localPath = f.folder.filePath("stopped");
    stopped.enabled = false;
    run(f.settings->insert(f.profile, stopped));
    // The first pair's failure must not keep the second from running.
    script.ends.push_back([] { throw std::runtime_error("first fails"); return false; });
    run(f.runner->restartSyncForProfile(f.profile));
    ASSERT_EQ(script.runs.size(), 2u);
    EXPECT_EQ(script.runs[1]->folder.localPath, second.localPath);
    // Without a profile no run starts, so the count stays at two.
    run(f.runner->restartSyncForProfile(std::nullopt));
    EXPECT_EQ(script.runs.size(), 2u);
    // The folder list loads asynchronously. It counts the stopped pair too, hence three.
    waitUntil([&] { return !f.foldersState->loading(); });
    EXPECT_EQ(f.foldersState->folders().size(), 3);
}

} // namespace
} // namespace tessary::test
