#include "platform/SqliteDatabase.h"

#include "platform/PrivateFiles.h"

#include <QFile>
#include <sqlite3.h>

namespace tessary {

SqliteStatement::SqliteStatement(sqlite3* db, const QString& sql) : db_(db)
{
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt_, nullptr) != SQLITE_OK)
        fail();
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(stmt_);
}

SqliteStatement& SqliteStatement::bind(const std::optional<QString>& text)
{
    ++index_;
    const int rc = text ? sqlite3_bind_text(stmt_, index_, text->toUtf8().constData(), -1, SQLITE_TRANSIENT)
                        : sqlite3_bind_null(stmt_, index_);
    if (rc != SQLITE_OK)
        fail();
    return *this;
}

SqliteStatement& SqliteStatement::bind(std::optional<qint64> number)
{
    ++index_;
    const int rc = number ? sqlite3_bind_int64(stmt_, index_, *number) : sqlite3_bind_null(stmt_, index_);
    if (rc != SQLITE_OK)
        fail();
    return *this;
}

bool SqliteStatement::step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        fail();
    return false;
}

std::optional<QString> SqliteStatement::text(int column) const
{
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL)
        return std::nullopt;
    return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column)));
}

std::optional<qint64> SqliteStatement::number(int column) const
{
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(stmt_, column);
}

QVariant SqliteStatement::value(int column) const
{
    switch (sqlite3_column_type(stmt_, column)) {
    case SQLITE_INTEGER:
        return qint64(sqlite3_column_int64(stmt_, column));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt_, column);
    case SQLITE_TEXT:
        return *text(column);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt_, column)),
                          sqlite3_column_bytes(stmt_, column));
    default:
        return {};
    }
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(stmt_);
}

QString SqliteStatement::columnName(int column) const
{
    return QString::fromUtf8(sqlite3_column_name(stmt_, column));
}

void SqliteStatement::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    index_ = 0;
}

void SqliteStatement::fail() const
{
    throw DatabaseError(sqlite3_errmsg(db_));
}

sqlite3* openPrivateSqliteFile(const QString& path, int flags)
{
    try {
        ensurePrivateFile(path);
        for (const char* suffix : {"-wal", "-shm"})
            narrowExistingFile(path + QLatin1String(suffix));
    } catch (const AppDirectoryError& error) {
        throw DatabaseError(error.what());
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | flags,
                        nullptr)
        != SQLITE_OK) {
        const std::string reason = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw DatabaseError(reason);
    }
    sqlite3_busy_timeout(db, sqliteBusyTimeoutMs);
    return db;
}

SqliteDatabase::SqliteDatabase(const QString& path, const QString& what, const char* createSchema)
{
    try {
        db_ = openPrivateSqliteFile(path, 0);
    } catch (const DatabaseError& error) {
        throw DatabaseError("Cannot open " + what.toStdString() + ": " + error.what());
    }
    try {
        exec("pragma journal_mode = wal");
        createSchemaOnce(createSchema);
    } catch (...) {
        sqlite3_close(db_);
        throw;
    }
}

void SqliteDatabase::createSchemaOnce(const char* createSchema)
{
    const auto userVersion = [this] {
        SqliteStatement version(db_, QStringLiteral("pragma user_version"));
        version.step();
        return version.number(0).value_or(0);
    };
    // Once the schema is there, opening takes no write lock. Otherwise the version is read again
    // inside the write transaction, so a second connection making the same file waits for the
    // first one's schema and then finds it.
    if (userVersion() != 0)
        return;
    transaction([&] {
        if (userVersion() == 0)
            exec(createSchema);
    });
}

SqliteDatabase::~SqliteDatabase()
{
    sqlite3_close(db_);
}

void SqliteDatabase::exec(const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : sqlite3_errmsg(db_);
        sqlite3_free(error);
        throw DatabaseError(text);
    }
}

int SqliteDatabase::changes() const
{
    return sqlite3_changes(db_);
}

qint64 SqliteDatabase::lastInsertRowId() const
{
    return sqlite3_last_insert_rowid(db_);
}

void SqliteDatabase::rollback() noexcept
{
    sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
}

} // namespace tessary
