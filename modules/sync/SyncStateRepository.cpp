#include "sync/SyncStateRepository.h"

#include "core/AppDirectories.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "storage/SigV4.h"
#include "storage/StorageProfile.h"

#include <QFile>
#include <memory>
#include <sqlite3.h>
#include <variant>

namespace tessary {

namespace {

// Run once, when the file is made (version 1).
const char* const createSchema =
    "create table if not exists sync (remoteId text, localPath text, localFsModified text, "
    "remoteServerModified text, lowPrecisionRemoteServerModified text, remoteServerModifiedDeleteMarker text, "
    "remoteETag text, unverifiedRemoteETag text, remoteVersionId text, ignore tinyint unsigned, "
    "conflict tinyint unsigned, conflictType text, conflictResolution text, created_at text, updated_at text);"
    "CREATE UNIQUE INDEX uq_idx_remoteId_localPath ON sync (remoteId, localPath);"
    "CREATE INDEX idx_localPath ON sync (localPath);";

// Names the profile's local stores: hex SHA-256 of host + "|" + bucketName.
QString profileDirectoryKey(const StorageProfile& profile)
{
    if (!profile.host)
        throw StorageProfileError("The profile lacks its host");
    return sha256Hex((*profile.host + u'|' + profile.bucketName).toUtf8());
}

std::optional<qint64> sqlFlag(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return *text == QLatin1String("1") || *text == QLatin1String("true") ? 1 : 0;
}

} // namespace

// One open database file.
class SyncStateRepository::Database {
public:
    explicit Database(const QString& path)
    {
        const bool isNew = !QFile::exists(path);
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr)
            != SQLITE_OK) {
            const std::string reason = db_ ? sqlite3_errmsg(db_) : "out of memory";
            sqlite3_close(db_);
            throw SyncStateDatabaseError("Cannot open the sync-state database: " + reason);
        }
        try {
            exec("pragma journal_mode = wal");
            if (isNew)
                exec(("begin;" + std::string(createSchema) + "pragma user_version = 1; commit;").c_str());
        } catch (...) {
            sqlite3_close(db_);
            throw;
        }
    }
    ~Database() { sqlite3_close(db_); }
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one statement with its values bound in order; returns the number of rows changed.
    int run(const char* sql, const QList<std::variant<std::optional<QString>, std::optional<qint64>>>& values)
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr) != SQLITE_OK)
            fail();
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, sqlite3_finalize);
        int index = 0;
        for (const auto& value : values) {
            ++index;
            int rc = SQLITE_OK;
            if (const auto* text = std::get_if<std::optional<QString>>(&value))
                rc = *text ? sqlite3_bind_text(statement, index, (*text)->toUtf8().constData(), -1, SQLITE_TRANSIENT)
                           : sqlite3_bind_null(statement, index);
            else if (const auto& number = std::get<std::optional<qint64>>(value))
                rc = sqlite3_bind_int64(statement, index, *number);
            else
                rc = sqlite3_bind_null(statement, index);
            if (rc != SQLITE_OK)
                fail();
        }
        if (sqlite3_step(statement) != SQLITE_DONE)
            fail();
        return sqlite3_changes(db_);
    }

    qint64 lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }

private:
    void exec(const char* sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string text = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
            throw SyncStateDatabaseError(text);
        }
    }
    [[noreturn]] void fail() const { throw SyncStateDatabaseError(sqlite3_errmsg(db_)); }

    sqlite3* db_ = nullptr;
};

SyncStateRepository::SyncStateRepository(const AppDirectories& directories) : directories_(directories) {}

SyncStateRepository::~SyncStateRepository() = default;

SyncStateRepository::Database& SyncStateRepository::openDatabase()
{
    if (Platform::isWeb())
        throw SyncStateDatabaseError("Web not supported");
    const QString key = profileDirectoryKey(requireActiveProfile());
    auto found = databases_.find(key);
    if (found == databases_.end()) {
        if (!directories_.data)
            throw AppDirectoryError("The data directory is not set up");
        const QString path = directories_.data->subdirectory(key).path + QStringLiteral("/sync-state.sql");
        found = databases_.insert(key, std::make_shared<Database>(path));
    }
    return **found;
}

QCoro::Task<qint64> SyncStateRepository::insert(SyncStateEntry row)
{
    Database& database = openDatabase();
    database.run("insert or replace into sync (remoteId, localPath, localFsModified, remoteServerModified, "
                 "lowPrecisionRemoteServerModified, remoteServerModifiedDeleteMarker, remoteETag, conflict) "
                 "values (?, ?, ?, ?, ?, ?, ?, ?)",
                 {row.remoteId, row.localPath, row.localFsModified, row.remoteServerModified,
                  row.lowPrecisionRemoteServerModified, row.remoteServerModifiedDeleteMarker, row.remoteETag,
                  sqlFlag(row.conflict)});
    co_return database.lastInsertRowId();
}

QCoro::Task<int> SyncStateRepository::setRemoteServerModified(QString remoteId, QDateTime time)
{
    // updated_at is the local wall-clock time without a zone, as every update writes it.
    const QString now = Clock::now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    co_return openDatabase().run("update sync set remoteServerModified = ?, updated_at = ? where remoteId = ?",
                                 {time.toString(Qt::ISODateWithMs), now, remoteId});
}

} // namespace tessary
