/*
 * Stores one profile's offline entries in SQLite. The constructor opens the database with its
 * schema and then runs the upgrade, so the other methods can name the filePath column for older
 * tables as well. Writing goes from a RemoteEntry through its JSON row to bound values, and
 * reading a single entry goes the same way back. Lists of ids or prefixes are split into batches
 * of batchSize, and a delete wraps its batches in one transaction.
 */
#include "transfers/OfflineFilesStoreDatabase.h"

#include "platform/Logger.h"
#include "transfers/EntryTable.h"

#include <QSet>

namespace tessary {

namespace {

const char* const createSchema =
    "create table entries (id text primary key, parent_id text, type text not null, file_size integer, "
    "name text not null, filePath text not null, is_folder tinyint unsigned not null, "
    "download_fingerprint text, created_at text, updated_at text);"
    "pragma user_version = 1;";

using Json = nlohmann::ordered_json;

Json textOrNull(const std::optional<QString>& text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

Json numberOrNull(std::optional<qint64> number)
{
    return number ? Json(*number) : Json(nullptr);
}

} // namespace

OfflineFilesStoreDatabase::OfflineFilesStoreDatabase(const QString& path)
    : db_(path, QStringLiteral("the offline database"), createSchema)
{
    upgrade();
}

void OfflineFilesStoreDatabase::upgrade()
{
    // Tables of the first version had no filePath column; a table made now has it already.
    try {
        // The statement does not test for the column first. It runs on each open, and the
        // "duplicate column name" error is the normal result for an up-to-date table. Other
        // database errors are logged and the object is still constructed.
        db_.exec("ALTER TABLE entries ADD filePath text;");
    } catch (const DatabaseError& error) {
        if (!QString::fromUtf8(error.what()).contains(QLatin1String("duplicate column name")))
            instanceLogger().warning(QStringLiteral("Entries table UPGRADE issue") + QString::fromUtf8(error.what()));
    }
}

void OfflineFilesStoreDatabase::insertOrReplace(const RemoteEntry& entry)
{
    Json row = entry.toDbRow();
    // The table requires a name and a path.
    for (const char* key : {"name", "filePath"})
        if (row[key].is_null())
            row[key] = "";
    row["download_fingerprint"] = textOrNull(entry.isFolder() ? std::nullopt : entry.downloadFingerprint);
    // The column list and the bound values come from two passes over the same unchanged row, which
    // keeps each value under its column. A replaced row is deleted whole, so a column missing from
    // the new row does not keep its old value.
    QStringList columns;
    for (const auto& item : row.items())
        columns.append(QString::fromStdString(item.key()));
    const QStringList marks(columns.size(), QStringLiteral("?"));
    SqliteStatement insert = db_.prepare("insert or replace into entries (" + columns.join(u',') + ") values (" +
                                         marks.join(u',') + ")");
    for (const auto& item : row.items())
        bindRowValue(insert, item.value());
    insert.step();
}

QStringList OfflineFilesStoreDatabase::allIds() const
{
    SqliteStatement select = db_.prepare(QStringLiteral("select id from entries"));
    QStringList ids;
    while (select.step())
        ids.append(select.text(0).value_or(QString()));
    return ids;
}

QStringList OfflineFilesStoreDatabase::idsBelow(const QStringList& parentPrefixes) const
{
    QStringList ids;
    QSet<QString> seen; // a row below two given folders is listed once
    // An empty list runs no query. 900 prefixes make batches of 400, 400 and 100; each prefix is
    // bound twice, so a full batch binds 800 values.
    for (qsizetype start = 0; start < parentPrefixes.size(); start += batchSize) {
        const QStringList batch = parentPrefixes.mid(start, batchSize);
        QStringList conditions;
        // substr is used rather than LIKE, which would treat "%" and "_" in a key as wildcards and
        // by default ignore ASCII case. A null parent_id matches nothing.
        for (qsizetype i = 0; i < batch.size(); ++i)
            conditions.append(QStringLiteral("substr(parent_id, 1, length(?)) = ?"));
        SqliteStatement select = db_.prepare("select id from entries where " + conditions.join(QStringLiteral(" or ")));
        for (const QString& prefix : batch)
            select.bind(prefix).bind(prefix);
        while (select.step()) {
            const QString id = select.text(0).value_or(QString());
            if (!seen.contains(id)) {
                seen.insert(id);
                ids.append(id);
            }
        }
    }
    return ids;
}

void OfflineFilesStoreDatabase::deleteIds(const QStringList& ids)
{
    // The transaction spans all batches, so a failure in the third also undoes the first two.
    db_.transaction([&] {
        for (qsizetype start = 0; start < ids.size(); start += batchSize) {
            const QStringList batch = ids.mid(start, batchSize);
            QStringList marks(batch.size(), QStringLiteral("?"));
            SqliteStatement remove = db_.prepare("delete from entries where id in (" + marks.join(u',') + ")");
            for (const QString& id : batch)
                remove.bind(id);
            remove.step();
        }
    });
}

Json OfflineFilesStoreDatabase::folderPage(qint64 page, const QueryMap& query) const
{
    return queryEntryPage(db_, page, query, folderEntryFilter(query));
}

std::optional<RemoteEntry> OfflineFilesStoreDatabase::entry(const QString& id) const
{
    SqliteStatement select = db_.prepare(QStringLiteral(
        "select id, name, filePath, file_size, parent_id, updated_at, type, download_fingerprint "
        "from entries where id = ?"));
    select.bind(id);
    if (!select.step())
        return std::nullopt;
    // The numbers follow the column order of the select above, so both have to change together.
    Json row;
    row["id"] = textOrNull(select.text(0));
    row["name"] = textOrNull(select.text(1));
    row["filePath"] = textOrNull(select.text(2));
    row["file_size"] = numberOrNull(select.number(3));
    row["parent_id"] = textOrNull(select.text(4));
    row["updated_at"] = textOrNull(select.text(5));
    row["type"] = textOrNull(select.text(6));
    row["download_fingerprint"] = textOrNull(select.text(7));
    return RemoteEntry::fromJson(row);
}

} // namespace tessary
