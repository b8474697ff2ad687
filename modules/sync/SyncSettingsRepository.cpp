/*
 * Stores folder pairs in a per-profile SQLite table and reads them back. Each query or write opens
 * the profile's database through databases_ and runs one statement; none of the coroutines awaits,
 * so the SQL runs on the calling thread before the task is returned. Rows are read through
 * selectColumns and folderOfRow(), and single-column changes go through updateRow().
 */
#include "sync/SyncSettingsRepository.h"

#include "platform/Clock.h"
#include "sync/SyncStoredForms.h"

namespace tessary {

namespace {

// Run once, when the file is made (version 1).
const char* const createSchema =
    "create table if not exists sync_settings (\"localPath\" TEXT NOT NULL, \"remotePath\" TEXT NOT NULL, "
    "\"mode\" text NOT NULL, \"lastSynced\" text, \"enabled\" INTEGER NOT NULL DEFAULT 1, conflict tinyint unsigned, "
    "error text, created_at text, updated_at text, primary key (\"localPath\", \"remotePath\"));"
    "pragma user_version = 1;";

// Ends in "where ", so a caller must append a condition. folderOfRow() reads these columns by
// number, 0 to 6; change both together.
const QString selectColumns =
    QStringLiteral("select \"localPath\", \"remotePath\", \"mode\", conflict, \"enabled\", \"lastSynced\", error "
                   "from sync_settings where ");

SyncFolder folderOfRow(const SqliteStatement& row)
{
    SyncFolder folder;
    folder.localPath = row.text(0).value_or(QString());
    folder.remotePath = row.text(1).value_or(QString());
    folder.mode = enumFromName<SyncMode>(row.text(2).value_or(QString()));
    // A null stays unset instead of becoming false: a conflict never recorded is kept apart from a
    // recorded "no".
    const QVariant conflict = row.value(3);
    if (!conflict.isNull())
        folder.conflict = parseSqlBool(conflict);
    folder.enabled = parseSqlBool(row.value(4));
    folder.lastSynced = parseStoredTime(row.text(5));
    folder.error = row.text(6);
    return folder;
}

// Sets one column and updated_at on the row of the folder's two paths.
template<typename Value>
int updateRow(SqliteDatabase& database, const SyncFolder& folder, const QString& column, const Value& value,
              const QDateTime& now)
{
    // The column name is spliced into the SQL, so it must be a name written in this code, never
    // input. The placeholders are bound in order: value, time, local path, remote path.
    database
        .prepare("update sync_settings set " + column
                 + " = ?, updated_at = ? where localPath = ? and remotePath = ?")
        .bind(value)
        .bind(localTimeText(now))
        .bind(folder.localPath)
        .bind(folder.remotePath)
        .step();
    // 0 means no row has these two paths, for example because the pair was deleted meanwhile.
    return database.changes();
}

} // namespace

SyncSettingsRepository::SyncSettingsRepository(const AppDirectories& directories)
    : databases_(directories, QStringLiteral("sync-settings2.sql"), QStringLiteral("the sync-settings database"),
                 createSchema)
{
}

SqliteDatabase& SyncSettingsRepository::openSyncSettingsDb(const StorageProfile& profile)
{
    return databases_.open(profile);
}

QCoro::Task<> SyncSettingsRepository::insert(StorageProfile profile, SyncFolder folder)
{
    // A replaced row is deleted and written anew, so created_at and updated_at, which are not
    // listed, end up null, and conflict, lastSynced and error take the folder's values even when
    // those are unset.
    openSyncSettingsDb(profile)
        .prepare(QStringLiteral("insert or replace into sync_settings (\"localPath\", \"remotePath\", \"mode\", "
                                "conflict, \"enabled\", \"lastSynced\", error) values (?, ?, ?, ?, ?, ?, ?)"))
        .bind(folder.localPath)
        .bind(folder.remotePath)
        .bind(enumName(folder.mode))
        .bind(sqlFlag(folder.conflict))
        .bind(sqlFlag(folder.enabled))
        .bind(folder.lastSynced ? std::optional<QString>(localTimeText(*folder.lastSynced)) : std::nullopt)
        .bind(folder.error)
        .step();
    co_return;
}

QCoro::Task<QList<SyncFolder>> SyncSettingsRepository::listSyncFolders(StorageProfile profile,
                                                                       std::optional<bool> enabled)
{
    // 1=1 keeps the where clause valid without a filter. The test is whether enabled was given,
    // not its value: false still adds the condition and lists the stopped pairs.
    SqliteStatement query =
        openSyncSettingsDb(profile).prepare(selectColumns + "1=1 " + (enabled ? " and enabled = ?" : ""));
    if (enabled)
        query.bind(sqlFlag(enabled));
    QList<SyncFolder> folders;
    while (query.step())
        folders.append(folderOfRow(query));
    co_return folders;
}

QCoro::Task<std::optional<SyncFolder>> SyncSettingsRepository::findEnabledSyncFolder(StorageProfile profile,
                                                                                     SyncFolder folder)
{
    // The result is the row as stored now, not the folder passed in, whose mode or error may be
    // out of date.
    SqliteStatement query = openSyncSettingsDb(profile).prepare(
        selectColumns + "localPath = ? and remotePath = ? and enabled = ?");
    query.bind(folder.localPath).bind(folder.remotePath).bind(sqlFlag(true));
    if (!query.step())
        co_return std::nullopt;
    co_return folderOfRow(query);
}

QCoro::Task<QDateTime> SyncSettingsRepository::setLastSynced(StorageProfile profile, SyncFolder folder)
{
    // One reading of the clock serves lastSynced, updated_at and the result. The time is returned
    // even if no row matched.
    const QDateTime now = Clock::now();
    updateRow(openSyncSettingsDb(profile), folder, QStringLiteral("\"lastSynced\""), localTimeText(now), now);
    co_return now;
}

QCoro::Task<int> SyncSettingsRepository::setError(StorageProfile profile, SyncFolder folder,
                                                  std::optional<QString> error)
{
    co_return updateRow(openSyncSettingsDb(profile), folder, QStringLiteral("error"), error, Clock::now());
}

QCoro::Task<int> SyncSettingsRepository::setConflict(StorageProfile profile, SyncFolder folder, bool conflict)
{
    co_return updateRow(openSyncSettingsDb(profile), folder, QStringLiteral("conflict"), sqlFlag(conflict),
                        Clock::now());
}

QCoro::Task<int> SyncSettingsRepository::setEnabled(StorageProfile profile, SyncFolder folder, bool enabled)
{
    co_return updateRow(openSyncSettingsDb(profile), folder, QStringLiteral("\"enabled\""), sqlFlag(enabled),
                        Clock::now());
}

QCoro::Task<int> SyncSettingsRepository::remove(StorageProfile profile, SyncFolder folder)
{
    SqliteDatabase& database = openSyncSettingsDb(profile);
    database.prepare(QStringLiteral("delete from sync_settings where localPath = ? and remotePath = ?"))
        .bind(folder.localPath)
        .bind(folder.remotePath)
        .step();
    // Read straight after the delete, as SQLite counts the rows of the latest insert, update or
    // delete on the connection.
    co_return database.changes();
}

} // namespace tessary
