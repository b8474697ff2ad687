#pragma once

#include "storage/StorageProfile.h"
#include "sync/SyncFolder.h"
#include "sync/SyncStateEntry.h"

namespace tessary::test::crash {

// What the crash test's child writes, in order, and what the test expects to read back: state
// rows (every third one then marked as a conflict) and then folder pairs (every second one then
// stopped). The long paths spread each row over several database pages, so kills land inside
// a row's write too.
constexpr int stateRows = 5;
constexpr int folderPairs = 3;

inline StorageProfile profile()
{
    StorageProfile profile;
    profile.host = QStringLiteral("s3.example.com");
    profile.bucketName = QStringLiteral("crash");
    return profile;
}

inline QString longName(int i)
{
    return QStringLiteral("file-%1-").arg(i) + QString(600, QChar(u'a' + i % 26));
}

inline SyncStateEntry stateRow(int i)
{
    SyncStateEntry row;
    row.remoteId = "docs/" + longName(i);
    row.localPath = "/home/u/docs/" + longName(i);
    row.localFsModified = QDateTime::fromMSecsSinceEpoch(1700000000000 + i * 1001, Qt::UTC);
    row.remoteServerModified = QDateTime::fromMSecsSinceEpoch(1700000500000 + i * 1003, Qt::UTC);
    row.remoteETag = QStringLiteral("etag-%1").arg(i);
    row.conflict = false;
    return row;
}

inline bool markedAsConflict(int i)
{
    return i % 3 == 0;
}

inline SyncFolder folderPair(int i)
{
    SyncFolder pair;
    pair.localPath = "/home/u/" + longName(i);
    pair.remotePath = QStringLiteral("pair-%1/").arg(i);
    pair.mode = SyncMode(i % 6);
    pair.conflict = false;
    return pair;
}

inline bool stopped(int i)
{
    return i % 2 == 0;
}

} // namespace tessary::test::crash
