// A whole-pair run per state and mode against the S3 test server, checked on both sides and in
// the rows; then the runs that are not one cell of that table (the bucket root, path runs,
// cancelled keys, rclone as the other side).
#include "SyncPairFixture.h"

#include "support/Async.h"
#include "support/ListingsPeers.h"
#include "support/LogCapture.h"
#include "support/UploadPeers.h"
#include "sync/SyncModeRights.h"
#include "sync/SyncStateRepository.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;

namespace {

const QList<SyncMode> allModes{SyncMode::twoway,   SyncMode::tolocal,           SyncMode::tolocal_keepdeleted,
                               SyncMode::tocloud,  SyncMode::tocloud_keepdeleted, SyncMode::tocloud_compat};

// A local file time well before any object the test server lists.
const QDateTime localTime = QDateTime::fromString(QStringLiteral("2024-01-01T10:00:00.000Z"), Qt::ISODateWithMs);

// What the run does to "a.txt": D download, U upload, XR deleted remotely (row gone), XL deleted
// locally (row gone), C a conflict of the cell's type, R a row and nothing transferred, - nothing.
using Outcome = const char*;

struct Cell {
    const char* name;
    std::function<void(SyncPairFixture&)> setUp;
    std::array<Outcome, 6> outcomes; // in the order of allModes
    std::optional<ConflictType> conflict = std::nullopt;
    std::optional<QString> password = std::nullopt;
};

SyncStateEntry rowOf(SyncPairFixture& f, std::optional<QDateTime> remoteTime, std::optional<QDateTime> localModified)
{
    SyncStateEntry entry = f.rowFor("a.txt");
    entry.remoteServerModified = remoteTime;
    entry.localFsModified = localModified;
    entry.remoteETag = QStringLiteral("0123456789abcdef0123456789abcdef");
    return entry;
}

// A remote object whose latest version is a delete marker, and an unchanged local copy.
void deletedRemotely(SyncPairFixture& f)
{
    f.putRemote("a.txt", "gone");
    f.deleteRemote("a.txt");
    f.writeLocal("a.txt", "local", localTime);
}

// An empty folder beside the deleted file: a root with nothing in it and rows is taken for an
// unmounted drive and deletes nothing.
void keepRootInUse(SyncPairFixture& f)
{
    QDir().mkpath(f.localPath("other"));
}

// The delete marker's time; a bucket without versioning (tocloud_compat) keeps none, and the row's
// time does not matter there.
QDateTime deletionTime(SyncPairFixture& f)
{
    return f.pair.mode == SyncMode::tocloud_compat ? QDateTime::currentDateTimeUtc() : f.markerTime("a.txt");
}

// Two parts of 5 MiB and 1 MiB, by awscli: an ETag with "-2".
void putMultipart(SyncPairFixture& f, const QString& rel, const QString& file)
{
    QTemporaryDir config;
    QFile settings(config.filePath("config"));
    settings.open(QIODevice::WriteOnly);
    settings.write("[default]\ns3 =\n  multipart_threshold = 5MB\n  multipart_chunksize = 5MB\n");
    settings.close();
    QProcessEnvironment env = upload::awsEnvironment(f.peer);
    env.insert("AWS_CONFIG_FILE", settings.fileName());
    const ProcessResult result = runProcess("/usr/bin/aws",
                                            {"s3", "cp", "--only-show-errors", "--endpoint-url", f.peer.endpoint, file,
                                             "s3://" + f.bucket + "/docs/" + rel},
                                            {}, env);
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
}

const QList<Cell> cells{
    {"remote only, no row",
     [](SyncPairFixture& f) { f.putRemote("a.txt", "remote"); },
     {"D", "D", "D", "-", "-", "-"}},
    {"remote changed, local same",
     [](SyncPairFixture& f) {
         f.putRemote("a.txt", "remote v2");
         f.writeLocal("a.txt", "local v1", localTime);
         f.putRow(rowOf(f, f.remoteTime("a.txt").addSecs(-60), localTime));
     },
     {"D", "D", "D", "-", "-", "-"}},
    {"local changed, remote same",
     [](SyncPairFixture& f) {
         f.putRemote("a.txt", "remote v1");
         f.writeLocal("a.txt", "local v2", localTime);
         f.putRow(rowOf(f, f.remoteTime("a.txt"), localTime.addSecs(-60)));
     },
     {"U", "-", "-", "U", "U", "U"}},
    {"both changed",
     [](SyncPairFixture& f) {
         f.putRemote("a.txt", "remote v2");
         f.writeLocal("a.txt", "local v2", localTime);
         f.putRow(rowOf(f, f.remoteTime("a.txt").addSecs(-60), localTime.addSecs(-60)));
     },
     {"C", "C", "C", "C", "C", "C"},
     ConflictType::remote_update_local_changed},
    {"deleted locally, remote same",
     [](SyncPairFixture& f) {
         keepRootInUse(f);
         f.putRemote("a.txt", "remote");
         f.putRow(rowOf(f, f.remoteTime("a.txt"), localTime));
     },
     {"XR", "-", "-", "XR", "-", "XR"}},
    {"deleted locally, remote changed",
     [](SyncPairFixture& f) {
         keepRootInUse(f);
         f.putRemote("a.txt", "remote v2");
         f.putRow(rowOf(f, f.remoteTime("a.txt").addSecs(-60), localTime));
     },
     {"C", "C", "C", "C", "C", "C"},
     ConflictType::deleted_locally_remote_exists},
    {"both, no row, same content",
     [](SyncPairFixture& f) {
         f.putRemote("a.txt", "same");
         f.writeLocal("a.txt", "same", localTime);
     },
     {"R", "R", "R", "R", "R", "R"}},
    {"both, no row, other content",
     [](SyncPairFixture& f) {
         f.putRemote("a.txt", "remote");
         f.writeLocal("a.txt", "local", localTime);
     },
     {"C", "C", "C", "C", "C", "C"},
     ConflictType::different_versions},
    {"both, no row, a multipart object of the same content",
     [](SyncPairFixture& f) {
         const QString file = f.folder.filePath("six.bin");
         upload::writePatternFile(file, 6 * 1024 * 1024, 3);
         putMultipart(f, "a.txt", file);
         QFile::copy(file, f.localPath("a.txt"));
     },
     {"C", "C", "C", "C", "C", "C"},
     ConflictType::different_versions_multipart},
    {"both, no row, encrypted",
     [](SyncPairFixture& f) {
         f.putRemote("a.txt", "same");
         f.writeLocal("a.txt", "same", localTime);
     },
     {"C", "C", "C", "C", "C", "C"},
     ConflictType::different_versions_encryption,
     QStringLiteral("cell password")},
    {"local only, no marker",
     [](SyncPairFixture& f) { f.writeLocal("a.txt", "local", localTime); },
     {"U", "-", "-", "U", "U", "U"}},
    {"marker newer, local same",
     [](SyncPairFixture& f) {
         deletedRemotely(f);
         f.putRow(rowOf(f, deletionTime(f).addSecs(-60), localTime));
     },
     {"XL", "XL", "-", "-", "-", "U"}},
    {"marker newer, local changed",
     [](SyncPairFixture& f) {
         deletedRemotely(f);
         f.putRow(rowOf(f, deletionTime(f).addSecs(-60), localTime.addSecs(-60)));
     },
     {"C", "-", "-", "C", "C", "U"},
     ConflictType::deleted_remotely_local_untracked},
    {"marker, no row",
     deletedRemotely,
     {"C", "-", "-", "C", "C", "U"},
     ConflictType::deleted_remotely_local_noinfo},
    {"marker, no row, marked for upload",
     [](SyncPairFixture& f) {
         deletedRemotely(f);
         f.putRow(f.rowFor("a.txt"));
         run(f.syncState->markConflictForUpload(f.profile, f.rowFor("a.txt")));
     },
     {"U", "-", "-", "U", "U", "U"}},
    {"marker not newer than the row",
     [](SyncPairFixture& f) {
         deletedRemotely(f);
         f.putRow(rowOf(f, deletionTime(f).addSecs(60), localTime));
     },
     {"C", "-", "-", "C", "C", "U"},
     ConflictType::deleted_remotely_local_unknown},
};

// The state of "a.txt" on both sides and in its row before the run, to compare with after it.
struct Sides {
    std::optional<QByteArray> local;
    std::optional<QByteArray> remote;
    std::optional<SyncStateEntry> row;
};

Sides sidesOf(SyncPairFixture& f)
{
    return {f.readLocal("a.txt"), f.readRemote("a.txt"), f.findRow("a.txt")};
}

void expectOutcome(SyncPairFixture& f, const Cell& cell, const QString& outcome, const Sides& before)
{
    const Sides after = sidesOf(f);
    if (outcome == "D") {
        EXPECT_EQ(after.remote, before.remote);
        EXPECT_EQ(after.local, before.remote) << "downloaded";
        ASSERT_TRUE(after.row);
        EXPECT_EQ(after.row->remoteServerModified, f.remoteTime("a.txt")) << "the listing's time, read after the download";
        EXPECT_EQ(after.row->localFsModified, f.localTime("a.txt"));
    } else if (outcome == "U") {
        EXPECT_EQ(after.local, before.local);
        EXPECT_EQ(after.remote, before.local) << "uploaded";
        ASSERT_TRUE(after.row);
        EXPECT_EQ(after.row->remoteServerModified, f.remoteTime("a.txt"));
        EXPECT_EQ(after.row->conflictType, std::nullopt);
    } else if (outcome == "XR" || outcome == "XL") {
        EXPECT_EQ(after.local, std::nullopt);
        EXPECT_EQ(after.remote, std::nullopt);
        EXPECT_EQ(after.row, std::nullopt);
        if (outcome == "XR" && f.pair.mode != SyncMode::tocloud_compat) {
            EXPECT_NO_THROW(f.markerTime("a.txt")) << "a delete marker keeps the versions";
        }
    } else {
        EXPECT_EQ(after.local, before.local);
        EXPECT_EQ(after.remote, before.remote);
        if (outcome == "C") {
            ASSERT_TRUE(after.row);
            EXPECT_EQ(after.row->conflict, true);
            EXPECT_EQ(after.row->conflictType, cell.conflict);
            EXPECT_EQ(f.storedPair().conflict, true);
        } else if (outcome == "R") {
            ASSERT_TRUE(after.row);
            EXPECT_EQ(after.row->remoteETag, f.remoteETag("a.txt"));
            EXPECT_EQ(after.row->remoteServerModified, f.remoteTime("a.txt"));
            EXPECT_EQ(after.row->conflictType, std::nullopt);
        } else {
            EXPECT_EQ(after.row, before.row);
        }
    }
    if (outcome != "C") {
        EXPECT_NE(f.storedPair().conflict, true);
    }
}

} // namespace

TEST(SyncEngine, eachStateInEachMode)
{
    for (const Cell& cell : cells) {
        for (qsizetype m = 0; m < allModes.size(); ++m) {
            const SyncMode mode = allModes[m];
            SCOPED_TRACE(std::string(cell.name) + " in " + enumName(mode).toStdString());
            // Buckets without versioning are what tocloud_compat is for.
            SyncPairFixture f(mode, mode != SyncMode::tocloud_compat, cell.password);
            cell.setUp(f);
            const Sides before = sidesOf(f);
            f.proxy->clearRequests();
            const LogCapture log(syncLoggerName(f.pair));
            const int failuresBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
            EXPECT_FALSE(f.sync());
            expectOutcome(f, cell, QString::fromLatin1(cell.outcomes[m]), before);
            if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != failuresBefore)
                ADD_FAILURE() << "the run's log:\n" << log.lines().join(u'\n').toStdString();
            if (mode == SyncMode::tocloud_compat) {
                for (const UploadProxy::Request& request : f.proxy->requests()) {
                    EXPECT_FALSE(request.hasQuery("versions")) << "no version listing: " << request.target.toStdString();
                }
            }
        }
    }
}

// Names starting with "." are never transferred or deleted, and local-only folders are never
// created remotely; a remote file under a hidden folder still gives its visible parent folder.
TEST(SyncEngine, hiddenNamesAndLocalFoldersAreLeftAlone)
{
    for (const SyncMode mode : allModes) {
        SCOPED_TRACE(enumName(mode).toStdString());
        SyncPairFixture f(mode, mode != SyncMode::tocloud_compat);
        f.putRemote(".r", "r");
        f.putRemote("sub/.git/r", "r");
        f.writeLocal(".x", "x");
        f.writeLocal("lsub/.git/x", "x");
        QDir().mkpath(f.localPath("empty"));
        const QMap<QString, QByteArray> remoteBefore = f.remoteFiles();

        EXPECT_FALSE(f.sync());
        EXPECT_EQ(f.remoteFiles(), remoteBefore);
        EXPECT_EQ(f.readLocal(".x"), QByteArray("x"));
        EXPECT_EQ(f.readLocal("lsub/.git/x"), QByteArray("x"));
        const bool downloads = syncModeRights(mode).downloadsNew;
        EXPECT_EQ(QFileInfo(f.localPath("sub")).isDir(), downloads);
        EXPECT_FALSE(QFileInfo::exists(f.localPath("sub/.git")));
        EXPECT_FALSE(QFileInfo::exists(f.localPath(".r")));
        EXPECT_TRUE(QFileInfo(f.localPath("empty")).isDir());
    }
}

// A pair whose local folder is gone says so and touches nothing, in whole-pair and path runs.
TEST(SyncEngine, aMissingLocalFolderIsThePairsErrorAndNothingIsTouched)
{
    for (const QString& subPath : {QString(), QStringLiteral("a.txt")}) {
        SCOPED_TRACE(subPath.toStdString());
        SyncPairFixture f(SyncMode::twoway);
        f.putRemote("a.txt", "remote");
        QDir(f.pair.localPath).removeRecursively();
        f.proxy->clearRequests();
        EXPECT_FALSE(f.sync(subPath));
        EXPECT_EQ(f.storedPair().error, QStringLiteral("Missing local folder"));
        EXPECT_TRUE(f.proxy->requests().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(f.pair.localPath));
        EXPECT_EQ(f.rowCount(), 0);
    }
}

// A path run syncs its one path: a changed sub/a.txt goes to root + "sub/a.txt" (the bucket root
// "/" has no prefix), nothing else moves, and the pair's conflict flag stays as it was.
TEST(SyncEngine, aPathRunSyncsItsPathOnly)
{
    for (const SyncMode mode : {SyncMode::twoway, SyncMode::tocloud_compat}) {
        for (const QString& root : {QStringLiteral("docs/"), QStringLiteral("/")}) {
            SCOPED_TRACE(enumName(mode).toStdString() + " at " + root.toStdString());
            SyncPairFixture f(mode, mode != SyncMode::tocloud_compat, std::nullopt, root);
            f.writeLocal("sub/a.txt", "new");
            f.writeLocal("b.txt", "other");
            run(f.settings->setConflict(f.profile, f.pair, true));
            f.proxy->clearRequests();

            EXPECT_FALSE(f.sync("sub/a.txt"));
            EXPECT_EQ(f.remoteFiles(), (QMap<QString, QByteArray>{{"sub/a.txt", "new"}}));
            QList<QByteArray> puts;
            for (const UploadProxy::Request& request : f.proxy->requests()) {
                if (request.method == "PUT")
                    puts.append(request.target.split('?').first());
            }
            const QString key = root == "/" ? QStringLiteral("sub/a.txt") : QStringLiteral("docs/sub/a.txt");
            EXPECT_EQ(puts, QList<QByteArray>{("/" + f.bucket + "/" + key).toUtf8()});
            EXPECT_EQ(f.row("sub/a.txt").remoteServerModified, f.remoteTime("sub/a.txt"));
            EXPECT_EQ(f.storedPair().conflict, true);
        }
    }
}

// The listings a run sends do not grow with the files it transfers: the delete markers are listed
// once, at the first local entry without a remote one, and the transferred files' listing times
// come from one listing of the run's scope (of its one key in a path run). Every transferred
// file's row still gets the time of its own object.
TEST(SyncEngine, aRunListsByScopeNotByFile)
{
    struct Case {
        const char* name;
        QString subPath;
        int objectListings; // the tree's, then the times'
        int versionListings;
    };
    const QList<Case> cases{
        {"a first run with files on both sides", {}, 2, 1},
        {"the run after it, in step", {}, 1, 0},
        {"a path run of a new file", "sub/new.txt", 2, 1},
    };
    SyncPairFixture f(SyncMode::twoway);
    QStringList transferred;
    for (int i = 0; i < 4; ++i) {
        f.writeLocal(QStringLiteral("sub/l%1.txt").arg(i), "local");
        f.putRemote(QStringLiteral("r%1.txt").arg(i), "remote");
        transferred << QStringLiteral("sub/l%1.txt").arg(i) << QStringLiteral("r%1.txt").arg(i);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.subPath.isEmpty()) {
            f.writeLocal(c.subPath, "new");
            transferred = {c.subPath};
        }
        f.proxy->clearRequests();
        EXPECT_FALSE(f.sync(c.subPath));
        int objectListings = 0;
        int versionListings = 0;
        for (const UploadProxy::Request& request : f.proxy->requests()) {
            objectListings += request.method == "GET" && request.hasQuery("list-type") ? 1 : 0;
            versionListings += request.method == "GET" && request.hasQuery("versions") ? 1 : 0;
        }
        EXPECT_EQ(objectListings, c.objectListings);
        EXPECT_EQ(versionListings, c.versionListings);
        for (const QString& rel : transferred)
            EXPECT_EQ(f.row(rel).remoteServerModified, f.remoteTime(rel)) << rel.toStdString();
    }
}

// A cancel queued while no run is active stops the pair's next run at its first entry; the run
// after it syncs. A run without entries takes the key at its end.
TEST(SyncEngine, aQueuedCancelStopsTheNextRunOnly)
{
    SyncPairFixture f(SyncMode::twoway);
    f.putRemote("a.txt", "remote");
    f.engine->cancelledPairKeys().append(syncPairKey(f.pair));
    const LogCapture log(syncLoggerName(f.pair));
    EXPECT_TRUE(f.sync());
    EXPECT_EQ(log.lines(), QStringList{"INFO Sync [" + f.pair.localPath + "] cancelled"});
    EXPECT_FALSE(f.readLocal("a.txt"));
    EXPECT_TRUE(f.engine->cancelledPairKeys().isEmpty());
    EXPECT_FALSE(f.sync());
    EXPECT_EQ(f.readLocal("a.txt"), QByteArray("remote"));

    SyncPairFixture empty(SyncMode::twoway);
    empty.engine->cancelledPairKeys().append(syncPairKey(empty.pair));
    EXPECT_FALSE(empty.sync());
    EXPECT_TRUE(empty.engine->cancelledPairKeys().isEmpty());
}

// rclone's crypt remote is the other side: a two-way run uploads what rclone reads back and
// downloads byte-exact what rclone wrote; once in step, the next run moves nothing. A file on both
// sides without a row is a conflict in every run: the content cannot be compared.
TEST(SyncEngine, rcloneAndATwowayPairAgree)
{
    const QString password = QStringLiteral("rclone pair");
    SyncPairFixture f(SyncMode::twoway, true, password);
    const QByteArray remoteBytes = upload::patternBytes(200'000, 11);
    const QByteArray localBytes = upload::patternBytes(150'000, 12);
    f.putRemote("from rclone.bin", remoteBytes);
    f.writeLocal("dir/from app.bin", localBytes);
    f.putRemote("both.txt", "same");
    f.writeLocal("both.txt", "same");
    const LogCapture log(syncLoggerName(f.pair));

    EXPECT_FALSE(f.sync());
    EXPECT_TRUE(f.readLocal("from rclone.bin") == remoteBytes);
    Rclone rclone(password, "s3:" + f.bucket);
    rclone.addS3Remote(f.peer);
    EXPECT_TRUE(rclone.run({"cat", "secret:docs/dir/from app.bin"}).out == localBytes);

    f.proxy->clearRequests();
    EXPECT_FALSE(f.sync());
    for (const UploadProxy::Request& request : f.proxy->requests()) {
        EXPECT_NE(request.method, "PUT");
        EXPECT_FALSE(request.method == "GET" && request.target.contains("X-Amz-Signature") && !request.target.contains("list-type"))
            << "a download: " << request.target.toStdString();
    }
    EXPECT_EQ(log.lines().filter("hash verification isn't implemented for encrypted objects: both.txt").size(), 2);
    EXPECT_EQ(f.row("both.txt").conflictType, ConflictType::different_versions_encryption);
}

// A remote deletion hands the stored (encrypted) key to the browser's listing, so the open folder
// drops the entry without a reload.
TEST(SyncEngine, aRemoteDeletionIsDroppedFromTheOpenListing)
{
    SyncPairFixture f(SyncMode::twoway, true, QStringLiteral("listing password"));
    QDir().mkpath(f.localPath("other"));
    f.putRemote("a.txt", "remote");
    SyncStateEntry row = f.rowFor("a.txt");
    row.remoteServerModified = f.remoteTime("a.txt");
    row.localFsModified = localTime;
    f.putRow(row);
    QStringList removed;
    f.engine->setRemovedEntriesHandler([&removed](const QStringList& keys) { removed += keys; });

    EXPECT_FALSE(f.sync());
    Rclone rclone(*f.password, "s3:" + f.bucket);
    EXPECT_EQ(removed, QStringList{rclone.encryptName("docs/a.txt")});
    EXPECT_FALSE(f.readRemote("a.txt"));
}

// The runner hears of every local path a run writes or removes, before and after (so its
// watchers can tell the run's own changes from the user's).
TEST(SyncEngine, aRunReportsTheLocalPathsItChanges)
{
    SyncPairFixture f(SyncMode::twoway);
    f.putRemote("new.txt", "remote");
    f.putRemote("gone.txt", "gone");
    const QDateTime before = f.remoteTime("gone.txt");
    f.deleteRemote("gone.txt");
    f.writeLocal("gone.txt", "gone", localTime);
    SyncStateEntry row = f.rowFor("gone.txt");
    row.remoteServerModified = before.addSecs(-60);
    row.localFsModified = localTime;
    f.putRow(row);
    f.writeLocal("up.txt", "uploaded");
    QStringList events;
    QObject::connect(f.engine.get(), &SyncEngine::localPathChanging, [&](const QString& path) {
        events.append("changing " + QFileInfo(path).fileName() + (QFileInfo::exists(path) ? " present" : " absent"));
    });
    QObject::connect(f.engine.get(), &SyncEngine::localPathSettled, [&](const QString& path) {
        events.append("settled " + QFileInfo(path).fileName() + (f.findRow(QFileInfo(path).fileName()) ? " row" : " no row"));
    });

    EXPECT_FALSE(f.sync());
    EXPECT_EQ(events, (QStringList{"changing new.txt absent", "settled new.txt row", "changing gone.txt present",
                                   "settled gone.txt no row"}));
}
