#pragma once

#include <QString>
#include <QVariant>
#include <optional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

namespace tessary {

// A database file that cannot be opened or a statement that fails; the text is SQLite's.
class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A prepared statement; values are bound in order, never spliced into the SQL text.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, const QString& sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    SqliteStatement& bind(const std::optional<QString>& text);
    SqliteStatement& bind(std::optional<qint64> number);
    // True while a row is available; false once the statement is done.
    bool step();
    std::optional<QString> text(int column) const;
    std::optional<qint64> number(int column) const;
    // The column as SQLite stores it: qint64, double, QString, QByteArray, or a null QVariant.
    QVariant value(int column) const;
    // The columns of the statement's rows, and the name of one (as the select names it).
    int columnCount() const;
    QString columnName(int column) const;
    // Makes the statement ready to run again from its first value, so a batch of rows reuses one
    // prepared statement instead of compiling the same SQL per row.
    void reset();

private:
    [[noreturn]] void fail() const;

    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    int index_ = 0;
};

// How long a statement waits for a write lock held by another connection (another thread, or
// another process on the same file) before it fails as busy.
constexpr int sqliteBusyTimeoutMs = 10000;

// Opens a connection to a SQLite file only its owner may read or write, creating the file when
// missing, with `flags` added to read-write-create and the busy timeout set. The file is made
// (or narrowed to) 0600 before SQLite opens it: SQLite gives the -wal and -shm files it creates
// the database file's own mode, so they are private too; leftover ones are narrowed. Throws
// DatabaseError with SQLite's or the system's reason.
sqlite3* openPrivateSqliteFile(const QString& path, int flags);

// One SQLite file with one connection kept open, in WAL mode.
class SqliteDatabase {
public:
    // Opens the file, creating it when missing (private, as openPrivateSqliteFile). A file whose
    // user_version is 0 has no schema yet, even when it exists (a process killed while creating
    // it leaves such a file): it gets createSchema, which must set user_version above 0, in one
    // transaction, so the schema is either all there or made again at the next open. `what`
    // names the database in the opening error.
    SqliteDatabase(const QString& path, const QString& what, const char* createSchema);
    ~SqliteDatabase();
    SqliteDatabase(const SqliteDatabase&) = delete;
    SqliteDatabase& operator=(const SqliteDatabase&) = delete;

    void exec(const char* sql);
    SqliteStatement prepare(const QString& sql) const { return SqliteStatement(db_, sql); }
    // Rows changed by the last statement, and the row id of the last insert.
    int changes() const;
    qint64 lastInsertRowId() const;
    sqlite3* handle() const { return db_; }

    // Runs body between "begin immediate" and "commit": all of it or, when it throws, none.
    template<typename Body>
    void transaction(Body&& body)
    {
        exec("begin immediate");
        try {
            body();
            exec("commit");
        } catch (...) {
            rollback();
            throw;
        }
    }

private:
    void createSchemaOnce(const char* createSchema);
    void rollback() noexcept;

    sqlite3* db_ = nullptr;
};

} // namespace tessary
