// Folder sync where the world moves under a run: another profile becomes active, a file is edited
// or vanishes, the local root goes away or was never mounted, keys other tools wrote, a row that
// lost its times, the server gone.
#include "SyncPairFixture.h"

#include "storage/ProfileSession.h"
#include "storage/S3Listings.h"
#include "storage/S3Transport.h"
#include "storage/SorviError.h"
#include "support/Async.h"
#include "support/ListingsPeers.h"
#include "support/LogCapture.h"
#include "support/UploadPeers.h"
#include "sync/SyncStateRepository.h"

#include <QDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;

namespace {

const QDateTime localTime = QDateTime::fromString(QStringLiteral("2024-01-01T10:00:00.000Z"), Qt::ISODateWithMs);

bool isObjectGet(const UploadProxy::Request& request, const QString& rel)
{
    // A presigned address: the path, then the signature's query.
    return request.method == "GET" && request.target.split('?').first().endsWith(("/docs/" + rel).toUtf8());
}

int countRequests(const SyncPairFixture& f, const QByteArray& method)
{
    int count = 0;
    for (const UploadProxy::Request& request : f.proxy->requests())
        count += request.method == method ? 1 : 0;
    return count;
}

// The state "remote changed, local same" for rel: the row knows an older object.
void remoteChanged(SyncPairFixture& f, const QString& rel)
{
    f.putRemote(rel, "remote v2");
    f.writeLocal(rel, "local v1", localTime);
    SyncStateEntry row = f.rowFor(rel);
    row.remoteServerModified = f.remoteTime(rel).addSecs(-60);
    row.localFsModified = localTime;
    row.remoteETag = QStringLiteral("0123456789abcdef0123456789abcdef");
    f.putRow(row);
}

QStringList keysIn(const S3Peer& peer, const QString& bucket)
{
    QStringList keys;
    for (const ListObjectsResult& page : run(collect(listAllObjects(listingsClient(peer), bucket, QString()))))
        for (const Object& object : page.objects)
            keys.append(object.key.value_or(QString()));
    return keys;
}

// Waits until the wall clock is in the next second, so the next object the server stores has
// another (whole-second) time than the last.
void nextSecond()
{
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    while (QDateTime::currentSecsSinceEpoch() == second)
        QThread::msleep(20);
}

} // namespace

// The run stays with the profile it started with: what it had begun goes to its own bucket, and
// it stops before the next entry instead of sending the rest to the profile now active.
TEST(SyncFaults, aProfileSwitchEndsTheRunAndNothingReachesTheOtherBucket)
{
    SyncPairFixture f(SyncMode::twoway);
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        f.writeLocal(name, name);
    const QString otherBucket = f.peer.freshBucket(true);
    const StorageProfile other = upload::uploadProfile(f.peer, f.proxy->port(), otherBucket);
    f.proxy->setOnRequest([&](const UploadProxy::Request& request) {
        if (request.method == "PUT")
            f.harness->session.setActiveProfile(other);
    });
    const LogCapture log(syncLoggerName(f.pair));

    EXPECT_TRUE(f.sync()) << "stopped";
    EXPECT_EQ(f.remoteFiles().keys(), QStringList{"a.txt"});
    EXPECT_EQ(f.readRemote("a.txt"), QByteArray("a.txt"));
    EXPECT_EQ(keysIn(f.peer, otherBucket), QStringList());
    EXPECT_TRUE(log.lines().contains("INFO Sync [" + f.pair.localPath + "] cancelled"));
    EXPECT_TRUE(f.findRow("a.txt")) << "the finished upload is recorded in the run's own database";
}

// The server time of an upload comes from the object of its own key: "a.txt.bak" with the same
// content (so the same ETag) and an older time must not give a.txt's row its time.
TEST(SyncFaults, theUploadsServerTimeIsThatOfItsOwnKey)
{
    SyncPairFixture f(SyncMode::tocloud);
    f.putRemote("a.txt.bak", "same content");
    nextSecond();
    f.writeLocal("a.txt", "same content");
    EXPECT_FALSE(f.sync());
    ASSERT_NE(f.remoteTime("a.txt"), f.remoteTime("a.txt.bak"));
    EXPECT_EQ(f.row("a.txt").remoteServerModified, f.remoteTime("a.txt"));
}

// An edit made after the walk wins over a newer remote version: seen before the download starts
// it becomes a conflict; made while the download runs, the download leaves the file alone and
// the next run finds the conflict. A file made where a remote-only one was to be downloaded
// stays too.
TEST(SyncFaults, anEditDuringTheRunIsNeverOverwritten)
{
    SyncPairFixture f(SyncMode::twoway);
    f.putRemote("0.txt", "first"); // downloaded before a.txt and b.txt are looked at
    remoteChanged(f, "a.txt");
    remoteChanged(f, "b.txt");
    f.putRemote("c.txt", "remote only");
    f.proxy->setOnRequest([&](const UploadProxy::Request& request) {
        if (isObjectGet(request, "0.txt")) {
            f.writeLocal("a.txt", "edited before");
            f.writeLocal("c.txt", "made before");
        }
        if (isObjectGet(request, "b.txt"))
            f.writeLocal("b.txt", "edited during");
    });

    EXPECT_FALSE(f.sync());
    EXPECT_EQ(f.readLocal("0.txt"), QByteArray("first"));
    EXPECT_EQ(f.readLocal("a.txt"), QByteArray("edited before"));
    EXPECT_EQ(f.row("a.txt").conflictType, ConflictType::remote_update_local_changed);
    EXPECT_EQ(f.readLocal("b.txt"), QByteArray("edited during"));
    EXPECT_EQ(f.readLocal("c.txt"), QByteArray("made before"));
    EXPECT_EQ(QDir(f.pair.localPath).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"0.txt", "a.txt", "b.txt", "c.txt"}))
        << "no temporary file left";

    f.proxy->setOnRequest({});
    EXPECT_FALSE(f.sync());
    EXPECT_EQ(f.readLocal("b.txt"), QByteArray("edited during"));
    EXPECT_EQ(f.row("b.txt").conflictType, ConflictType::remote_update_local_changed);
    EXPECT_EQ(f.readRemote("b.txt"), QByteArray("remote v2"));
    EXPECT_EQ(f.readLocal("c.txt"), QByteArray("made before"));
    EXPECT_EQ(f.row("c.txt").conflictType, ConflictType::different_versions);
}

// A file removed after the walk is not uploaded and gets no row; the run goes on.
TEST(SyncFaults, aFileVanishingBeforeItsUploadIsLeftOut)
{
    SyncPairFixture f(SyncMode::twoway);
    f.writeLocal("a.txt", "a");
    f.writeLocal("b.txt", "b");
    f.proxy->setOnRequest([&](const UploadProxy::Request& request) {
        if (request.method == "PUT")
            QFile::remove(f.localPath("b.txt"));
    });
    EXPECT_FALSE(f.sync());
    EXPECT_EQ(f.remoteFiles().keys(), QStringList{"a.txt"});
    EXPECT_FALSE(f.findRow("b.txt"));
}

// Keys with an empty segment name no local path of their own; they are skipped with a warning,
// and nothing is written anywhere.
TEST(SyncFaults, keysWithAnEmptySegmentAreSkipped)
{
    for (const QString& root : {QStringLiteral("docs/"), QStringLiteral("/")}) {
        SCOPED_TRACE(root.toStdString());
        SyncPairFixture f(SyncMode::twoway, true, std::nullopt, root);
        const QString key = root == "/" ? QStringLiteral("/x") : QStringLiteral("docs//etc/x");
        putObjectsUnsigned(f.peer, f.bucket, {key, root == "/" ? QStringLiteral("y.txt") : QStringLiteral("docs/y.txt")});
        const LogCapture log(syncLoggerName(f.pair));
        EXPECT_FALSE(f.sync());
        EXPECT_EQ(QDir(f.pair.localPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"y.txt"});
        EXPECT_TRUE(log.lines().filter("WARNING Not synced, the path has an empty segment").size() >= 1)
            << log.lines().join('\n').toStdString();
    }
}

// The local root removed while the run works (or its drive unmounted): deletions stop, on both
// sides, and the pair says why.
TEST(SyncFaults, aRootRemovedAfterTheWalkDeletesNothing)
{
    SyncPairFixture f(SyncMode::twoway);
    QDir().mkpath(f.localPath("other"));
    f.putRemote("0.txt", "first");
    f.putRemote("b.txt", "deleted locally");
    SyncStateEntry row = f.rowFor("b.txt");
    row.remoteServerModified = f.remoteTime("b.txt");
    row.localFsModified = localTime;
    f.putRow(row);
    f.proxy->setOnRequest([&](const UploadProxy::Request& request) {
        if (isObjectGet(request, "0.txt"))
            QDir().rename(f.pair.localPath, f.pair.localPath + ".moved");
    });
    EXPECT_FALSE(f.sync());
    EXPECT_EQ(f.readRemote("b.txt"), QByteArray("deleted locally"));
    EXPECT_EQ(countRequests(f, "DELETE"), 0);
    EXPECT_EQ(f.storedPair().error, QStringLiteral("Missing local folder"));
    EXPECT_TRUE(f.findRow("b.txt"));
}

// An empty local root while the pair has rows is what an unmounted drive leaves: the run deletes
// nothing remotely and fails.
TEST(SyncFaults, anEmptyRootWithRowsDeletesNothing)
{
    for (const SyncMode mode : {SyncMode::twoway, SyncMode::tocloud, SyncMode::tocloud_compat}) {
        SCOPED_TRACE(enumName(mode).toStdString());
        SyncPairFixture f(mode, mode != SyncMode::tocloud_compat);
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
            f.putRemote(name, name);
            SyncStateEntry row = f.rowFor(name);
            row.remoteServerModified = f.remoteTime(name);
            row.localFsModified = localTime;
            f.putRow(row);
        }
        const LogCapture log(syncLoggerName(f.pair));
        const QString message = "Local folder [" + f.pair.localPath + "] is empty; nothing was deleted";
        try {
            f.sync();
            ADD_FAILURE() << "the run did not fail";
        } catch (const SyncError& error) {
            EXPECT_EQ(QString::fromUtf8(error.what()), message);
        }
        EXPECT_EQ(f.remoteFiles().keys(), (QStringList{"a.txt", "b.txt", "c.txt"}));
        EXPECT_EQ(countRequests(f, "DELETE"), 0);
        EXPECT_TRUE(log.lines().contains("SEVERE " + message));
        EXPECT_EQ(f.rowCount(), 3);
    }
}

// A row whose server times never arrived (a follow-up listing that failed, a run that ended
// first) is compared by its ETag: the same object gets its listing time, another one is newer.
TEST(SyncFaults, aRowWithoutServerTimesIsComparedByItsETag)
{
    SyncPairFixture f(SyncMode::twoway);
    f.putRemote("same.txt", "same");
    f.writeLocal("same.txt", "same", localTime);
    f.putRemote("newer.txt", "remote v2");
    f.writeLocal("newer.txt", "local v1", localTime);
    for (const char* name : {"same.txt", "newer.txt"}) {
        SyncStateEntry row = f.rowFor(name);
        row.localFsModified = localTime;
        row.remoteETag = f.remoteETag("same.txt");
        f.putRow(row);
    }
    EXPECT_FALSE(f.sync());
    EXPECT_EQ(f.row("same.txt").remoteServerModified, f.remoteTime("same.txt"));
    EXPECT_EQ(f.readLocal("same.txt"), QByteArray("same"));
    EXPECT_EQ(f.readLocal("newer.txt"), QByteArray("remote v2"));
    EXPECT_EQ(f.row("newer.txt").remoteServerModified, f.remoteTime("newer.txt"));
}

// Without the server the run fails at its first request and changes nothing locally.
TEST(SyncFaults, aServerGoneFailsTheRun)
{
    SyncPairFixture f(SyncMode::twoway);
    f.writeLocal("a.txt", "a", localTime);
    f.proxy.reset();
    EXPECT_THROW(f.sync(), S3NetworkError);
    EXPECT_EQ(f.readLocal("a.txt"), QByteArray("a"));
    EXPECT_EQ(f.rowCount(), 0);
}

// A file that went across but whose row cannot be written fails its path: the next run would
// take it for changed on both sides, so the transfer must not show as done. The run goes on.
TEST(SyncFaults, aRowThatCannotBeWrittenFailsItsPath)
{
    for (const bool upload : {false, true}) {
        SCOPED_TRACE(upload ? "upload" : "download");
        SyncPairFixture f(SyncMode::twoway);
        if (upload)
            f.writeLocal("a.txt", "local a", localTime);
        else
            f.putRemote("a.txt", "remote a");
        f.syncState->openSyncStateDb(f.profile)
            .exec("create trigger refuse before insert on sync begin select raise(abort, 'the disk is full'); end");

        EXPECT_FALSE(f.sync());
        EXPECT_EQ(upload ? f.readRemote("a.txt") : f.readLocal("a.txt"), QByteArray(upload ? "local a" : "remote a"));
        EXPECT_EQ(f.rowCount(), 0);
        const TransferMap& transfers = std::as_const(*f.harness->manager).transfers();
        ASSERT_EQ(transfers.size(), 1);
        const Transfer& transfer = transferBase(*transfers.find(transfers.keys().first()));
        EXPECT_EQ(transfer.status, TransferQueueStatus::error);
        ASSERT_TRUE(transfer.backendError.has_value());
        EXPECT_TRUE(transfer.backendError->message.startsWith("Could not record the sync state of a.txt: "))
            << transfer.backendError->message.toStdString();
        EXPECT_TRUE(transfer.backendError->message.contains("the disk is full"))
            << transfer.backendError->message.toStdString();
    }
}
