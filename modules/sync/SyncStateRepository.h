#pragma once

#include "core/ProfileDatabases.h"
#include "storage/StorageProfile.h"
#include "sync/SyncFolder.h"
#include "sync/SyncStateEntry.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

struct AppDirectories;

// An object's time as a listing gave it, for the row of (remoteId, localPath) written when the
// object of that ETag went across.
struct ListedTime {
    QString remoteId;
    QString localPath;
    QString eTag;
    QDateTime time;
};

// A profile's sync-state database: "sync-state.sql" in the profile's data folder, table "sync",
// one row per (remoteId, localPath). Each call names the profile it works on, so a sync run
// stays with its profile when another one becomes active. Every value is bound, never spliced
// into SQL; paths are compared exactly, byte for byte.
class SyncStateRepository {
public:
    explicit SyncStateRepository(const AppDirectories& directories);

    // The profile's database, opened (and made, version 1) on first use and kept open.
    SqliteDatabase& openSyncStateDb(const StorageProfile& profile);
    // Where the profiles' data folders are.
    const AppDirectories& directories() const { return directories_; }

    // Writes the entry's remoteId, localPath, times (as UTC), remoteETag and conflict flag,
    // replacing a row with the same (remoteId, localPath) whole, so its conflict type,
    // resolution and unverified ETag are cleared. Completes with the row id.
    QCoro::Task<qint64> insert(StorageProfile profile, SyncStateEntry entry);
    // The same columns, but a row that exists stays untouched; completes with the rows added.
    QCoro::Task<int> insertIfAbsent(StorageProfile profile, SyncStateEntry entry);
    // The row of exactly this remote id and local path, or none.
    QCoro::Task<std::optional<SyncStateEntry>> findByLocalPath(StorageProfile profile, QString remoteId,
                                                               QString localPath);

    // The updates below change the one row of (remoteId, localPath), set its updated_at to now,
    // and complete with the number of rows changed.
    QCoro::Task<int> setRemoteServerModified(StorageProfile profile, QString remoteId, QString localPath,
                                             QDateTime time);
    // Sets remoteServerModified of each row that still holds the listed ETag, all in one
    // transaction.
    QCoro::Task<int> setListedTimes(StorageProfile profile, QList<ListedTime> times);
    QCoro::Task<int> setUnverifiedETag(StorageProfile profile, SyncStateEntry entry, QString eTag);
    QCoro::Task<int> setConflict(StorageProfile profile, SyncStateEntry entry, ConflictType type);
    QCoro::Task<int> markConflictForUpload(StorageProfile profile, SyncStateEntry entry);
    QCoro::Task<int> remove(StorageProfile profile, SyncStateEntry entry);

    // Every row that records a conflict, in table order.
    QCoro::Task<QList<SyncStateEntry>> listConflicts(StorageProfile profile);

    // Whether the pair has rows: files or folders of its folder that a sync has seen on both sides.
    QCoro::Task<bool> hasRowsOfPair(StorageProfile profile, SyncFolder pair);

    // The pair's rows of files (not folders): what each side held when it was last synced.
    QCoro::Task<QList<SyncStateEntry>> fileRowsOfPair(StorageProfile profile, SyncFolder pair);

    // Forgets a deleted pair: removes the rows whose localPath is the pair's folder or lies under
    // it and whose remoteId starts with its remotePath (any remoteId for the bucket root "/"),
    // except those one of the remaining pairs covers alike. A pair added again later starts
    // without rows, so its emptied folder never reads as files deleted locally. Completes with
    // the number of rows removed.
    QCoro::Task<int> deleteRowsOfPair(StorageProfile profile, SyncFolder pair, QList<SyncFolder> remainingPairs);

private:
    // Sets the assignments ("column = ?, ...", one value each) and updated_at on one row.
    int updateRow(const StorageProfile& profile, const QString& assignments,
                  const QList<std::optional<QString>>& values, const QString& remoteId, const QString& localPath);

    const AppDirectories& directories_;
    ProfileDatabases databases_;
    QSet<const SqliteDatabase*> relaxedSync_; // the databases set to synchronous = normal
};

} // namespace tessary
