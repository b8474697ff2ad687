/*
 * Stores and queries the sync rows of each profile's database. The methods get their connection
 * from openSyncStateDb, which sets up a connection the first time it sees it, then bind values in
 * the order of the question marks. Reads share selectColumns and entryOfRow, both inserts go
 * through insertRow, the updates of one known row go through updateRow, and the pair methods build
 * their where clause with coveredBy. No coroutine here contains a co_await, so a body runs its SQL
 * from start to end without suspending, and the change count or row id it reads belongs to its own
 * statement.
 */
#include "sync/SyncStateRepository.h"

#include "platform/Clock.h"

namespace tessary {

namespace {

// Run once, when the file is made (version 1).
const char* const createSchema =
    "create table if not exists sync (remoteId text, localPath text, localFsModified text, "
    "remoteServerModified text, lowPrecisionRemoteServerModified text, remoteServerModifiedDeleteMarker text, "
    "remoteETag text, unverifiedRemoteETag text, remoteVersionId text, ignore tinyint unsigned, "
    "conflict tinyint unsigned, conflictType text, conflictResolution text, created_at text, updated_at text);"
    "CREATE UNIQUE INDEX uq_idx_remoteId_localPath ON sync (remoteId, localPath);"
    "CREATE INDEX idx_localPath ON sync (localPath);"
    "pragma user_version = 1;";

// The column order is a contract with entryOfRow, which reads by position: conflict is the ninth
// column, so index 8. A column added in the middle shifts the later indexes. The text ends in
// "where ", so a caller must append a condition.
const QString selectColumns = QStringLiteral(
    "select remoteId, localPath, localFsModified, remoteServerModified, lowPrecisionRemoteServerModified, "
    "remoteServerModifiedDeleteMarker, remoteETag, unverifiedRemoteETag, conflict, conflictType, "
    "conflictResolution, created_at, updated_at from sync where ");

// Must be called while the statement stands on a row. A NULL id or path becomes an empty string
// and other NULL columns stay unset, but a malformed time makes parseStoredTime throw, so one such
// row ends the whole read.
SyncStateEntry entryOfRow(const SqliteStatement& row)
{
    SyncStateEntry entry;
    entry.remoteId = row.text(0).value_or(QString());
    entry.localPath = row.text(1).value_or(QString());
    entry.localFsModified = parseStoredTime(row.text(2));
    entry.remoteServerModified = parseStoredTime(row.text(3));
    entry.lowPrecisionRemoteServerModified = parseStoredTime(row.text(4));
    entry.remoteServerModifiedDeleteMarker = parseStoredTime(row.text(5));
    entry.remoteETag = row.text(6);
    entry.unverifiedRemoteETag = row.text(7);
    entry.conflict = parseSqlBool(row.value(8));
    if (const auto type = row.text(9))
        entry.conflictType = enumFromName<ConflictType>(*type);
    if (const auto resolution = row.text(10))
        entry.conflictResolution = enumFromName<ConflictResolution>(*resolution);
    entry.createdAt = parseStoredTime(row.text(11));
    entry.updatedAt = parseStoredTime(row.text(12));
    return entry;
}

// Expects the values to be bound already. No query here has an "order by", so callers must not
// rely on a particular order of the rows.
QList<SyncStateEntry> entriesOf(SqliteStatement& query)
{
    QList<SyncStateEntry> entries;
    while (query.step())
        entries.append(entryOfRow(query));
    return entries;
}

// The columns both inserts write; every other one is left NULL by a new or replaced row.
void insertRow(SqliteDatabase& database, const QString& verb, const SyncStateEntry& entry)
{
    // The eight binds follow the column list one for one, so a new column needs a name, a "?" and
    // a bind at the same position. The verb becomes part of the SQL text and must stay a fixed
    // literal.
    database
        .prepare(verb
                 + QStringLiteral(" into sync (remoteId, localPath, localFsModified, remoteServerModified, "
                                  "lowPrecisionRemoteServerModified, remoteServerModifiedDeleteMarker, remoteETag, "
                                  "conflict) values (?, ?, ?, ?, ?, ?, ?, ?)"))
        .bind(entry.remoteId)
        .bind(entry.localPath)
        .bind(utcTimeText(entry.localFsModified))
        .bind(utcTimeText(entry.remoteServerModified))
        .bind(utcTimeText(entry.lowPrecisionRemoteServerModified))
        .bind(utcTimeText(entry.remoteServerModifiedDeleteMarker))
        .bind(entry.remoteETag)
        .bind(sqlFlag(entry.conflict))
        .step();
}

// The condition "the pair covers this row", with its values in binding order.
struct PairCondition {
    // Holds exactly as many "?" as values has entries. Callers that add placeholders of their own
    // must keep the binding order in step.
    QString sql;
    QStringList values;
};

// For the folder "/a/pics" the prefix is "/a/pics/", so rows at "/a/pics" and "/a/pics/1.jpg"
// match while "/a/pics2/1.jpg" does not. A path that already ends in "/" gets no second one.
PairCondition coveredBy(const SyncFolder& pair)
{
    // Prefixes compare exactly: LIKE would take "_" and "%" for wildcards and ignore case.
    const QString folderPrefix = pair.localPath.endsWith(u'/') ? pair.localPath : pair.localPath + u'/';
    // The parentheses keep the "or" together when further "and" terms follow. The prefix is bound
    // twice, once for its length and once for the comparison.
    PairCondition condition{QStringLiteral("(localPath = ? or substr(localPath, 1, length(?)) = ?)"),
                            {pair.localPath, folderPrefix, folderPrefix}};
    // The bucket root's keys carry no prefix.
    if (pair.remotePath != QLatin1String("/")) {
        // Both conditions must hold: with the remote path "docs/", a row under the local folder
        // counts only if its remoteId begins with "docs/".
        condition.sql += QStringLiteral(" and substr(remoteId, 1, length(?)) = ?");
        condition.values << pair.remotePath << pair.remotePath;
    }
    return condition;
}

} // namespace

// Only a reference to directories is kept, so that object must outlive the repository.
SyncStateRepository::SyncStateRepository(const AppDirectories& directories)
    : directories_(directories), databases_(directories, QStringLiteral("sync-state.sql"), QStringLiteral("the sync-state database"), createSchema)
{
}

SqliteDatabase& SyncStateRepository::openSyncStateDb(const StorageProfile& profile)
{
    SqliteDatabase& database = databases_.open(profile);
    // SQLite keeps this setting per connection, not in the file, so it is sent once for each
    // SqliteDatabase object, recognised by its address.
    if (!relaxedSync_.contains(&database)) {
        // In WAL mode a commit is then kept across a crash of the process (a run killed after a
        // transfer keeps its row); only a power loss may take back the last ones, whose files the
        // next run finds on both sides and compares. A sync of many files no longer waits for the
        // disk once per file.
        database.exec("pragma synchronous = normal");
        relaxedSync_.insert(&database);
    }
    return database;
}

QCoro::Task<qint64> SyncStateRepository::insert(StorageProfile profile, SyncStateEntry entry)
{
    SqliteDatabase& database = openSyncStateDb(profile);
    insertRow(database, QStringLiteral("insert or replace"), entry);
    // Read directly after the insert, because a later insert on the same connection would change
    // it. Replacing deletes the old row first, so the id may differ from the one that row had.
    co_return database.lastInsertRowId();
}

QCoro::Task<int> SyncStateRepository::insertIfAbsent(StorageProfile profile, SyncStateEntry entry)
{
    SqliteDatabase& database = openSyncStateDb(profile);
    insertRow(database, QStringLiteral("insert or ignore"), entry);
    // 1 when the row was added, 0 when the unique index already held the pair and the insert was
    // ignored.
    co_return database.changes();
}

QCoro::Task<std::optional<SyncStateEntry>> SyncStateRepository::findByLocalPath(StorageProfile profile,
                                                                               QString remoteId, QString localPath)
{
    // The unique index on (remoteId, localPath) finds the one row there can be.
    SqliteStatement query = openSyncStateDb(profile).prepare(selectColumns + "remoteId = ? AND localPath = ?");
    query.bind(remoteId).bind(localPath);
    if (!query.step())
        co_return std::nullopt;
    co_return entryOfRow(query);
}

// The assignments need one "?" per value, in the same order, and become part of the SQL, so they
// must be fixed text. For setConflict the binds are the type name, the current time, remoteId and
// localPath.
int SyncStateRepository::updateRow(const StorageProfile& profile, const QString& assignments,
                                   const QList<std::optional<QString>>& values, const QString& remoteId,
                                   const QString& localPath)
{
    SqliteDatabase& database = openSyncStateDb(profile);
    SqliteStatement update =
        database.prepare("update sync set " + assignments + ", updated_at = ? where remoteId = ? AND localPath = ?");
    for (const std::optional<QString>& value : values)
        update.bind(value);
    update.bind(localTimeText(Clock::now())).bind(remoteId).bind(localPath);
    update.step();
    // SQLite counts a matched row even if its values stay the same, so 0 means there is no such
    // row.
    return database.changes();
}

QCoro::Task<int> SyncStateRepository::setRemoteServerModified(StorageProfile profile, QString remoteId,
                                                              QString localPath, QDateTime time)
{
    co_return updateRow(profile, QStringLiteral("remoteServerModified = ?"), {utcTimeText(time)}, remoteId, localPath);
}

QCoro::Task<int> SyncStateRepository::setListedTimes(StorageProfile profile, QList<ListedTime> times)
{
    // Returns before the database is opened, so an empty listing costs nothing.
    if (times.isEmpty())
        co_return 0;
    SqliteDatabase& database = openSyncStateDb(profile);
    const QString now = localTimeText(Clock::now());
    int changed = 0;
    database.transaction([&] {
        for (const ListedTime& listed : times) {
            // The ETag condition protects a row rewritten for another object since the listing:
            // its time stays as it is. A row with a NULL remoteETag is not matched either, since
            // "=" is never true for NULL.
            database
                .prepare(QStringLiteral("update sync set remoteServerModified = ?, updated_at = ? "
                                        "where remoteId = ? AND localPath = ? AND remoteETag = ?"))
                .bind(utcTimeText(listed.time))
                .bind(now)
                .bind(listed.remoteId)
                .bind(listed.localPath)
                .bind(listed.eTag)
                .step();
            // changes() covers only the latest statement, so it is added up inside the loop.
            changed += database.changes();
        }
    });
    co_return changed;
}

QCoro::Task<int> SyncStateRepository::setUnverifiedETag(StorageProfile profile, SyncStateEntry entry, QString eTag)
{
    // remoteETag keeps its value; only the unverified column changes.
    co_return updateRow(profile, QStringLiteral("unverifiedRemoteETag = ?"), {eTag}, entry.remoteId, entry.localPath);
}

QCoro::Task<int> SyncStateRepository::setConflict(StorageProfile profile, SyncStateEntry entry, ConflictType type)
{
    co_return updateRow(profile, QStringLiteral("conflict = 1, conflictType = ?"), {enumName(type)}, entry.remoteId,
                        entry.localPath);
}

QCoro::Task<int> SyncStateRepository::markConflictForUpload(StorageProfile profile, SyncStateEntry entry)
{
    // The conflict flag stays set, so listConflicts still returns the row.
    co_return updateRow(profile, QStringLiteral("conflictResolution = ?"), {enumName(ConflictResolution::upload)},
                        entry.remoteId, entry.localPath);
}

QCoro::Task<int> SyncStateRepository::remove(StorageProfile profile, SyncStateEntry entry)
{
    SqliteDatabase& database = openSyncStateDb(profile);
    database.prepare(QStringLiteral("delete from sync where remoteId = ? AND localPath = ?"))
        .bind(entry.remoteId)
        .bind(entry.localPath)
        .step();
    co_return database.changes();
}

QCoro::Task<QList<SyncStateEntry>> SyncStateRepository::listConflicts(StorageProfile profile)
{
    SqliteStatement query = openSyncStateDb(profile).prepare(selectColumns + "1=1  and conflict = 1");
    co_return entriesOf(query);
}

QCoro::Task<bool> SyncStateRepository::hasRowsOfPair(StorageProfile profile, SyncFolder pair)
{
    // One matching row is enough: step() is true if the query yields a row, and "limit 1" stops
    // the search there.
    const PairCondition condition = coveredBy(pair);
    SqliteStatement query = openSyncStateDb(profile).prepare("select 1 from sync where " + condition.sql + " limit 1");
    for (const QString& value : condition.values)
        query.bind(value);
    co_return query.step();
}

QCoro::Task<QList<SyncStateEntry>> SyncStateRepository::fileRowsOfPair(StorageProfile profile, SyncFolder pair)
{
    // The folder filter appended below has no placeholder, so the condition's values alone
    // complete the binding.
    const PairCondition condition = coveredBy(pair);
    // A folder's row has the remote folder's key, which ends with "/".
    SqliteStatement query = openSyncStateDb(profile).prepare(selectColumns + condition.sql + " and substr(remoteId, -1) <> '/'");
    for (const QString& value : condition.values)
        query.bind(value);
    co_return entriesOf(query);
}

QCoro::Task<int> SyncStateRepository::deleteRowsOfPair(StorageProfile profile, SyncFolder pair,
                                                       QList<SyncFolder> remainingPairs)
{
    // Starts from the rows the pair covers and subtracts those of each remaining pair. Deleting
    // "/a" with "/" while "/a/b" with "docs/" remains keeps the row "docs/x" at "/a/b/x" but
    // removes "y" at "/a/y".
    PairCondition condition = coveredBy(pair);
    for (const SyncFolder& other : remainingPairs) {
        // Without this skip the condition would read "covered and not covered" and no row would be
        // deleted.
        if (other.localPath == pair.localPath && other.remotePath == pair.remotePath)
            continue; // the pair itself, listed before its row was deleted
        const PairCondition kept = coveredBy(other);
        // Clause and values are appended together, which keeps the placeholders and the binding
        // order aligned.
        condition.sql += " and not (" + kept.sql + ")";
        condition.values += kept.values;
    }
    SqliteDatabase& database = openSyncStateDb(profile);
    SqliteStatement deletion = database.prepare("delete from sync where " + condition.sql);
    for (const QString& value : condition.values)
        deletion.bind(value);
    deletion.step();
    co_return database.changes();
}

} // namespace tessary
