/*
 * Fills a per-profile SQLite table from a bucket listing and answers paged queries from it.
 * rebuild() guards against a second run, calls walkBucket() and stores the refresh time;
 * walkBucket() writes file rows page by page while it gathers folder keys, then writes the folder
 * rows in batches. Rows keep the object key as their id and the decrypted path for name and type,
 * so searches match plain names. query() only reads, choosing between a search over all rows and
 * the listing of one folder.
 */
#include "browser/search/SearchIndex.h"

#include "core/Feedback.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/Preferences.h"
#include "platform/SqliteDatabase.h"
#include "storage/RemoteObjectSize.h"
#include "storage/RemotePath.h"
#include "storage/S3ClientFactory.h"
#include "storage/S3Listings.h"
#include "transfers/EntryPath.h"
#include "transfers/EntryTable.h"
#include "transfers/FolderKeySet.h"
#include "transfers/MediaKind.h"
#include "transfers/RemoteEntry.h"

#include <QList>
#include <QScopeGuard>

namespace tessary {

namespace {

using Json = nlohmann::ordered_json;

// Runs without harm on a database that already has the table. The primary key on id means that one
// key can have one row only.
const char* const createSchema =
    "create table if not exists entries (id text primary key, name text not null, filePath text not null, "
    "parent_id text, type text not null, file_size integer, is_folder tinyint unsigned not null, updated_at text);"
    "pragma user_version = 1;";

// The columns a row fills, in the order of the insert's values.
constexpr const char* rowColumns[] = {"id", "name", "filePath", "file_size", "parent_id", "updated_at", "type",
                                      "is_folder"};

// For the start and success toasts; the "already running" and failure toasts do not use it.
constexpr int toastMs = 2000;

// Builds the column list and the marks from rowColumns, so the statement has one mark for each
// column and the two cannot drift apart.
QString insertSql()
{
    QStringList columns;
    for (const char* column : rowColumns)
        columns.append(QString::fromLatin1(column));
    const QStringList marks(columns.size(), QStringLiteral("?"));
    return QStringLiteral("insert into entries (") + columns.join(u',') + QStringLiteral(") values (")
        + marks.join(u',') + u')';
}

// Writes the rows in one transaction: one disk sync for them all instead of one per row.
void insertRows(SqliteDatabase& database, const QList<Json>& rows)
{
    // A listing page can yield no rows, for example when it holds only folder markers or share
    // manifests; no transaction is opened then.
    if (rows.isEmpty())
        return;
    database.transaction([&] {
        SqliteStatement insert = database.prepare(insertSql());
        for (const Json& row : rows) {
            // Values are bound by position, so this loop must walk the same array as insertSql().
            // A row without one of the columns makes at() throw.
            for (const char* column : rowColumns)
                bindRowValue(insert, row.at(column));
            insert.step();
            // The statement is prepared once for the batch and must be reset before it can take
            // the next row.
            insert.reset();
        }
    });
}

// Shared files are published under ".aashare"; their manifests are no files of the user's.
bool isShareManifest(const QString& plainPath)
{
    return plainPath.startsWith(QLatin1String(".aashare"));
}

// The id and the parent id come from the key as stored in the bucket, the name, path and type from
// the decrypted path.
Json fileRow(const Object& object, const QString& key, const QString& plain, const StorageProfile& profile)
{
    RemoteEntry entry;
    entry.id = key;
    entry.name = lastPathSegment(plain);
    entry.filePath = plain;
    entry.fileSize = listedObjectSize(key, plain, object.size, profile);
    entry.parentId = rowParentId(key);
    entry.updatedAt = object.lastModified;
    entry.type = entryTypeForPath(plain);
    return entry.toDbRow();
}

// Folders are derived from keys, so no size or time is set for them.
Json folderRow(const QString& key, const QString& plain)
{
    RemoteEntry entry;
    entry.id = key;
    entry.name = lastPathSegment(plain);
    entry.filePath = plain;
    entry.parentId = rowParentId(key);
    entry.type = QStringLiteral("folder");
    return entry.toDbRow();
}

// A search or a type filter looks through the whole bucket; otherwise one folder is listed.
EntryFilter searchFilter(const QueryMap& query)
{
    const std::optional<QString> type = query.value(QStringLiteral("type"));
    const std::optional<QString> text = query.value(QStringLiteral("query"));
    if (!type && !text)
        return folderEntryFilter(query);
    // The always true start lets each condition be appended with " and". Arguments must be added
    // in the order of their marks: type "folder" with query "cat" binds "folder", then "%cat%".
    EntryFilter filter{QStringLiteral("1=1 "), {}};
    if (type) {
        filter.condition += QStringLiteral(" and type = ?");
        filter.arguments.append(*type);
    }
    if (text) {
        filter.condition += QStringLiteral(" and name like ?");
        filter.arguments.append(u'%' + *text + u'%');
    }
    return filter;
}

QString refreshTimeKey(const StorageProfile& profile)
{
    return SearchIndex::refreshTimePreference + profileKeyFingerprint(profile, false);
}

ToastOptions briefToast()
{
    ToastOptions options;
    options.durationMs = toastMs;
    return options;
}

} // namespace

SearchIndex::SearchIndex(const AppDirectories& directories)
    : databases_(directories, QStringLiteral("file-entries-2.sql"), QStringLiteral("the search index"), createSchema)
{
}

QCoro::Task<> SearchIndex::rebuild(StorageProfile profile)
{
    if (rebuilding_) {
        showToast(QStringLiteral("Rebuild already running"));
        co_return;
    }
    setRebuilding(true);
    // Lowers the flag on every way out, including an exception that the handler below does not
    // catch; otherwise later rebuilds would be turned away.
    const auto lowered = qScopeGuard([this] { setRebuilding(false); });
    showToast(QStringLiteral("Rebuilding search index..."), briefToast());
    try {
        // Awaited inside the try block, so a failure of any listing page or insert arrives in the
        // handler and skips the refresh time.
        co_await walkBucket(profile);
        storeRefreshTime(profile);
        showToast(QStringLiteral("Search index rebuilt"), briefToast());
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        instanceLogger().warning(QStringLiteral("Search index rebuild failed: ") + text);
        showErrorToast(QStringLiteral("Search cache rebuild has failed. ") + text);
    }
}

QCoro::Task<> SearchIndex::walkBucket(StorageProfile profile)
{
    SqliteDatabase& database = openDatabase(profile);
    // The inserts are plain ones, so rows left from an earlier walk would collide with the same
    // ids. The old rows go before the first page is asked for.
    database.exec("delete from entries");
    FolderKeySet folders;
    auto pages = listAllObjects(createS3Client(profile), profile.bucketName, QString());
    for (auto page = co_await pages.begin(); page != pages.end(); co_await ++page) {
        QList<Json> rows;
        for (const Object& object : (*page).objects) {
            const QString key = object.key.value_or(QString());
            // Folders are inferred from the keys below them, since a bucket need not hold an
            // object for each. This comes before the manifest check, so folders of manifests are
            // gathered too and filtered out further down.
            folders.addAncestors(key);
            // A key ending in a slash marks a folder: it is kept for the folder rows and gets no
            // file row.
            if (key.endsWith(u'/')) {
                folders.add(key);
                continue;
            }
            const QString plain = decryptRemotePath(key, profile);
            if (!isShareManifest(plain))
                rows.append(fileRow(object, key, plain, profile));
        }
        insertRows(database, rows);
    }
    QList<Json> rows;
    // Written after the listing because the files of one folder can be spread over several pages;
    // the gathered set gives each folder a single row.
    for (const QString& key : folders.keys()) {
        const QString plain = decryptRemotePath(key, profile);
        if (isShareManifest(plain))
            continue;
        rows.append(folderRow(key, plain));
        // With 2500 folders this writes 1000 twice, and the call after the loop writes the last
        // 500. When nothing is left over, that call returns at once.
        if (rows.size() == folderBatchSize) {
            insertRows(database, rows);
            rows.clear();
        }
    }
    insertRows(database, rows);
}

QCoro::Task<Json> SearchIndex::query(StorageProfile profile, qint64 page, QueryMap query)
{
    // Opens the database on first use, so a profile that was never indexed is queried against an
    // empty table.
    co_return queryEntryPage(openDatabase(profile), page, query, searchFilter(query));
}

void SearchIndex::storeRefreshTime(const StorageProfile& profile)
{
    Preferences::instance().setValue(refreshTimeKey(profile), Clock::nowMs());
}

std::optional<qint64> SearchIndex::readRefreshTime(const StorageProfile& profile)
{
    return Preferences::instance().intValue(refreshTimeKey(profile));
}

void SearchIndex::setRebuilding(bool rebuilding)
{
    // The flag is set before the signal, so listeners that read rebuilding() in their handler see
    // the new value.
    rebuilding_ = rebuilding;
    Q_EMIT changed();
}

} // namespace tessary
