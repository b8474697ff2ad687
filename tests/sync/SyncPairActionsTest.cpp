/*
 * Runs the add, start, stop and remove actions with the real engine and checks what they leave in
 * the settings, the folder list, the watcher, the engine's stop requests and the files on both
 * sides. Two smaller tests check how a typed remote location is accepted, refused and normalised.
 * A pair gets in through added(), which also waits for its first run, or through a plain insert
 * when the test starts the run itself. Tests that delete a pair in mid-run call remove from a
 * signal or proxy callback which that run triggers.
 */
#include "SyncRunnerFixture.h"

#include "support/Async.h"
#include "support/LogCapture.h"
#include "sync/SyncPairActions.h"
#include "sync/SyncRemoteLocation.h"

#include <QDir>
#include <gtest/gtest.h>
#include <stdexcept>
#include <utility>

namespace tessary::test {
namespace {

// The folders screen's actions over a pair of the S3 test server, with the real engine.
struct PairActionsFixture : SyncRunnerFixture {
    // Removed so that the row a test reads later comes from its own add or insert.
    PairActionsFixture() { run(settings->remove(profile, pair)); }

    SyncPairActions actions{*settings, *syncState, *foldersState, *runner, *engine};

    // The returned folder is what add gave back, taken before the wait. What the run itself
    // writes, such as lastSynced, has to be read through storedPair().
    SyncFolder added(const QString& remoteText = QStringLiteral("docs"))
    {
        SyncFolder folder = run(actions.add(profile, pair.localPath, remoteText, SyncMode::twoway));
        waitIdle();
        return folder;
    }
    // Stop requests still held for this pair: 1 after a stop with no run to use it up, 0 once
    // start has cleared it.
    int cancelRequests() const { return int(engine->cancelledPairKeys().count(syncPairKey(pair))); }
};

TEST(SyncRemoteLocation, TypedLocationsAsStored)
{
    // The stored form ends in exactly one slash: "a" gains one, "Photos//" loses one and "a/b/"
    // stays. A lone "/" is valid and kept.
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {{"Photos//", "Photos/"}, {"/", "/"}, {"a", "a/"}, {"a/b/", "a/b/"}, {"a/b", "a/b/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_FALSE(remoteLocationError(QString::fromUtf8(c.typed)));
        EXPECT_EQ(pairRemotePath(QString::fromUtf8(c.typed)), QString::fromUtf8(c.stored));
    }
}

TEST(SyncRemoteLocation, RefusedLocations)
{
    EXPECT_EQ(remoteLocationError(QString()), QStringLiteral("This field cannot be empty"));
    // "//" is refused although "/" is accepted, so a leading slash is judged on the text as typed,
    // before repeated slashes are collapsed.
    for (const char* typed : {"/Photos", "//", "/a/b/"}) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(remoteLocationError(QString::fromUtf8(typed)), QStringLiteral("Remote location cannot start with \"/\""));
    }
}

TEST(SyncPairActions, AddStoresWatchesAndSyncsThePair)
{
    PairActionsFixture f;
    f.putRemote(QStringLiteral("a.txt"), "remote a");
    const SyncFolder folder = f.added(QStringLiteral("docs//"));
    EXPECT_EQ(folder.remotePath, QStringLiteral("docs/"));
    EXPECT_EQ(f.storedPair().remotePath, QStringLiteral("docs/"));
    EXPECT_TRUE(f.storedPair().enabled);
    EXPECT_EQ(f.foldersState->folders().size(), 1);
    // An assertion that ends the test, because the next line dereferences the watcher.
    ASSERT_NE(f.runner->watcherOf(f.pair), nullptr);
    EXPECT_TRUE(f.runner->watcherOf(f.pair)->isActive());
    EXPECT_EQ(f.readLocal(QStringLiteral("a.txt")), QByteArray("remote a"));
    EXPECT_TRUE(f.storedPair().lastSynced);

    // A refused location throws and leaves the settings with the one row from the add above.
    EXPECT_THROW(run(f.actions.add(f.profile, f.pair.localPath, QStringLiteral("/docs"), SyncMode::twoway)),
                 std::invalid_argument);
    EXPECT_EQ(run(f.settings->listSyncFolders(f.profile)).size(), 1);
}

TEST(SyncPairActions, AddingTheSamePairAgainReplacesItsRow)
{
    PairActionsFixture f;
    f.added();
    // Gives the stored row values that a fresh pair lacks, so the checks below fail if the second
    // add keeps any of them. "docs" and "docs/" are both stored as "docs/", which makes it the
    // same pair.
    run(f.settings->setEnabled(f.profile, f.pair, false));
    run(f.settings->setConflict(f.profile, f.pair, true));
    run(f.settings->setError(f.profile, f.pair, QStringLiteral("earlier failure")));
    f.added(QStringLiteral("docs/"));
    const SyncFolder stored = f.storedPair();
    EXPECT_TRUE(stored.enabled);
    EXPECT_FALSE(stored.conflict.value_or(false));
    EXPECT_FALSE(stored.error);
}

TEST(SyncPairActions, StopAndStartFollowWatcherFlagAndStopRequests)
{
    PairActionsFixture f;
    f.added();
    SyncFolder folder = f.storedPair();

    run(f.actions.stop(f.profile, folder));
    EXPECT_FALSE(f.runner->watcherOf(f.pair)->isActive());
    EXPECT_FALSE(f.storedPair().enabled);
    EXPECT_EQ(f.cancelRequests(), 1);
    EXPECT_FALSE(f.foldersState->folders().first().enabled);

    // Read again because the earlier copy still says enabled, while the stored row is now stopped.
    folder = f.storedPair();
    // Put there while the pair is stopped, so only the run that start causes can bring it down. No
    // waitIdle() follows start, so the check on b.txt needs that run to be over when start
    // finishes.
    f.putRemote(QStringLiteral("b.txt"), "remote b");
    run(f.actions.start(f.profile, folder));
    EXPECT_TRUE(f.runner->watcherOf(f.pair)->isActive());
    EXPECT_TRUE(f.storedPair().enabled);
    EXPECT_EQ(f.cancelRequests(), 0);
    EXPECT_EQ(f.readLocal(QStringLiteral("b.txt")), QByteArray("remote b"));
}

TEST(SyncPairActions, DeleteDuringARunStopsItAtItsNextEntry)
{
    PairActionsFixture f;
    run(f.settings->insert(f.profile, f.pair));
    for (const char* name : {"1.txt", "2.txt", "3.txt", "4.txt"})
        f.putRemote(QString::fromUtf8(name), name);
    LogCapture log(syncLoggerName(f.pair));
    bool deleting = false;
    // The signal can fire again for later files or while the remove is still under way. The flag
    // is set before remove runs, so the pair is removed once.
    QObject::connect(f.engine.get(), &SyncEngine::localPathChanging, [&] {
        if (!std::exchange(deleting, true))
            run(f.actions.remove(f.profile, f.pair));
    });
    run(f.runner->runSync(f.profile, f.pair));
    EXPECT_TRUE(deleting);
    EXPECT_TRUE(log.lines().join(u'\n').contains("Sync [" + f.pair.localPath + "] cancelled"));
    // Fewer than the four remote files arrived, which shows that the run ended early. All four are
    // still on the server, so removing a pair leaves its remote objects alone.
    EXPECT_LT(QDir(f.pair.localPath).entryList(QDir::Files).size(), 4);
    EXPECT_TRUE(run(f.settings->listSyncFolders(f.profile)).isEmpty());
    EXPECT_TRUE(f.foldersState->folders().isEmpty());
    EXPECT_EQ(f.remoteFiles().size(), 4);
}

// A transfer under way when its pair is deleted still finishes, but writes no row: the pair's rows
// are gone, and one written afterwards would outlive it.
TEST(SyncPairActions, TransferFinishingAfterItsPairWasDeletedWritesNoRow)
{
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        PairActionsFixture f;
        run(f.settings->insert(f.profile, f.pair));
        bool deleted = false;
        const auto deletePair = [&] {
            if (!std::exchange(deleted, true))
                run(f.actions.remove(f.profile, f.pair));
        };
        if (upload) {
            f.writeLocal(QStringLiteral("a.txt"), "local a");
            // For an upload the pair goes when its PUT reaches the proxy; for a download, when the
            // engine announces the change to the local path. Both moments fall inside the
            // transfer.
            f.proxy->setOnRequest([&](const UploadProxy::Request& request) {
                if (request.method == "PUT")
                    deletePair();
            });
        } else {
            f.putRemote(QStringLiteral("a.txt"), "remote a");
            QObject::connect(f.engine.get(), &SyncEngine::localPathChanging, deletePair);
        }
        run(f.runner->runSync(f.profile, f.pair));
        // If the hook never fired, the checks below would say nothing about a deleted pair.
        ASSERT_TRUE(deleted);
        EXPECT_EQ(upload ? f.readRemote(QStringLiteral("a.txt")) : f.readLocal(QStringLiteral("a.txt")),
                  QByteArray(upload ? "local a" : "remote a"));
        EXPECT_EQ(f.rowCount(), 0);
    }
}

// A deleted pair used to keep its rows: added again over its emptied folder, every remote file
// had a row and no local copy, and a two-way run would delete it remotely.
TEST(SyncPairActions, PairAddedAgainOverAnEmptiedFolderDeletesNothing)
{
    PairActionsFixture f;
    f.putRemote(QStringLiteral("a.txt"), "remote a");
    f.putRemote(QStringLiteral("sub/b.txt"), "remote b");
    f.added();
    ASSERT_EQ(f.readLocal(QStringLiteral("sub/b.txt")), QByteArray("remote b"));

    run(f.actions.remove(f.profile, f.storedPair()));
    EXPECT_EQ(f.rowCount(), 0);
    // Leaves an empty folder at the same path, so a surviving row would look like a file the user
    // had deleted locally.
    QDir(f.pair.localPath).removeRecursively();
    QDir().mkpath(f.pair.localPath);

    f.added();
    // The first run may have stopped on the delete's stale stop request.
    run(f.runner->runSync(f.profile, f.storedPair()));
    f.waitIdle();
    EXPECT_EQ(f.remoteFiles().size(), 2);
    EXPECT_EQ(f.readLocal(QStringLiteral("a.txt")), QByteArray("remote a"));
    EXPECT_EQ(f.readLocal(QStringLiteral("sub/b.txt")), QByteArray("remote b"));
    EXPECT_FALSE(f.storedPair().error);
}

} // namespace
} // namespace tessary::test
