#include "transfers/OfflineFilesStoreDatabase.h"

#include "platform/Logger.h"

#include <QSet>

namespace tessary {

namespace {

const char* const createSchema =
    "create table entries (id text primary key, parent_id text, type text not null, file_size integer, "
    "name text not null, filePath text not null, is_folder tinyint unsigned not null, "
    "download_fingerprint text, created_at text, updated_at text);"
    "pragma user_version = 1;";

std::optional<QString> dateText(const std::optional<QDateTime>& time)
{
    return time ? std::optional<QString>(remoteEntryDateText(*time)) : std::nullopt;
}

std::optional<QDateTime> dateFromText(const std::optional<QString>& text)
{
    return text ? std::optional<QDateTime>(QDateTime::fromString(*text, Qt::ISODateWithMs)) : std::nullopt;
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
        db_.exec("ALTER TABLE entries ADD filePath text;");
    } catch (const DatabaseError& error) {
        if (!QString::fromUtf8(error.what()).contains(QLatin1String("duplicate column name")))
            instanceLogger().warning(QStringLiteral("Entries table UPGRADE issue") + QString::fromUtf8(error.what()));
    }
}

void OfflineFilesStoreDatabase::insertOrReplace(const RemoteEntry& entry)
{
    SqliteStatement insert = db_.prepare(QStringLiteral(
        "insert or replace into entries (id, name, filePath, file_size, parent_id, updated_at, type, is_folder, "
        "download_fingerprint) values (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    insert.bind(entry.id)
        .bind(entry.name.value_or(QString()))
        .bind(entry.filePath.value_or(QString()))
        .bind(entry.fileSize)
        .bind(entry.parentId)
        .bind(dateText(entry.updatedAt))
        .bind(entry.type)
        .bind(std::optional<qint64>(entry.isFolder() ? 1 : 0))
        .bind(entry.isFolder() ? std::nullopt : entry.downloadFingerprint);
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
    for (qsizetype start = 0; start < parentPrefixes.size(); start += batchSize) {
        const QStringList batch = parentPrefixes.mid(start, batchSize);
        QStringList conditions;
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

std::optional<RemoteEntry> OfflineFilesStoreDatabase::entry(const QString& id) const
{
    SqliteStatement select = db_.prepare(QStringLiteral(
        "select id, name, filePath, file_size, parent_id, updated_at, type, download_fingerprint "
        "from entries where id = ?"));
    select.bind(id);
    if (!select.step())
        return std::nullopt;
    RemoteEntry entry;
    entry.id = select.text(0).value_or(QString());
    entry.name = select.text(1);
    entry.filePath = select.text(2);
    entry.fileSize = select.number(3);
    entry.parentId = select.text(4);
    entry.updatedAt = dateFromText(select.text(5));
    entry.type = select.text(6).value_or(QStringLiteral("file"));
    entry.downloadFingerprint = select.text(7);
    return entry;
}

} // namespace tessary
