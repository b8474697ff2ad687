#include "transfers/OfflineFilesStoreDatabase.h"

#include "platform/Logger.h"

#include <QFile>
#include <QSet>
#include <sqlite3.h>

namespace tessary {

namespace {

const char* const createTable =
    "create table entries (id text primary key, parent_id text, type text not null, file_size integer, "
    "name text not null, filePath text not null, is_folder tinyint unsigned not null, "
    "download_fingerprint text, created_at text, updated_at text)";

// A prepared statement with its values bound in order.
class Statement {
public:
    Statement(sqlite3* db, const QString& sql) : db_(db)
    {
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt_, nullptr) != SQLITE_OK)
            fail();
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(const std::optional<QString>& text)
    {
        ++index_;
        const int rc = text ? sqlite3_bind_text(stmt_, index_, text->toUtf8().constData(), -1, SQLITE_TRANSIENT)
                            : sqlite3_bind_null(stmt_, index_);
        if (rc != SQLITE_OK)
            fail();
        return *this;
    }
    Statement& bind(std::optional<qint64> number)
    {
        ++index_;
        const int rc = number ? sqlite3_bind_int64(stmt_, index_, *number) : sqlite3_bind_null(stmt_, index_);
        if (rc != SQLITE_OK)
            fail();
        return *this;
    }
    // True while a row is available.
    bool step()
    {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            fail();
        return false;
    }
    std::optional<QString> text(int column) const
    {
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL)
            return std::nullopt;
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)));
    }
    std::optional<qint64> number(int column) const
    {
        if (sqlite3_column_type(stmt_, column) == SQLITE_NULL)
            return std::nullopt;
        return sqlite3_column_int64(stmt_, column);
    }

private:
    [[noreturn]] void fail() const { throw OfflineDatabaseError(sqlite3_errmsg(db_)); }

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    int index_ = 0;
};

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
{
    const bool isNew = !QFile::exists(path);
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                        nullptr)
        != SQLITE_OK) {
        const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        throw OfflineDatabaseError("Cannot open the offline database: " + reason);
    }
    try {
        exec("pragma journal_mode = wal");
        if (isNew) {
            exec(createTable);
            exec("pragma user_version = 1");
        }
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
    upgrade();
}

OfflineFilesStoreDatabase::~OfflineFilesStoreDatabase()
{
    sqlite3_close(db_);
}

void OfflineFilesStoreDatabase::exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw OfflineDatabaseError(text);
    }
}

void OfflineFilesStoreDatabase::upgrade()
{
    // Tables of the first version had no filePath column; a table made now has it already.
    try {
        exec("ALTER TABLE entries ADD filePath text;");
    } catch (const OfflineDatabaseError& error) {
        if (!QString::fromUtf8(error.what()).contains(QLatin1String("duplicate column name")))
            instanceLogger().warning(QStringLiteral("Entries table UPGRADE issue") + QString::fromUtf8(error.what()));
    }
}

void OfflineFilesStoreDatabase::insertOrReplace(const RemoteEntry& entry)
{
    Statement insert(db_, QStringLiteral(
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
    Statement select(db_, QStringLiteral("select id from entries"));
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
        Statement select(db_, "select id from entries where " + conditions.join(QStringLiteral(" or ")));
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
    exec("begin immediate");
    try {
        for (qsizetype start = 0; start < ids.size(); start += batchSize) {
            const QStringList batch = ids.mid(start, batchSize);
            QStringList marks(batch.size(), QStringLiteral("?"));
            Statement remove(db_, "delete from entries where id in (" + marks.join(u',') + ")");
            for (const QString& id : batch)
                remove.bind(id);
            remove.step();
        }
        exec("commit");
    } catch (...) {
        sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
        throw;
    }
}

std::optional<RemoteEntry> OfflineFilesStoreDatabase::entry(const QString& id) const
{
    Statement select(db_, QStringLiteral(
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
