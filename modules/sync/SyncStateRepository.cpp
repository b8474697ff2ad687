#include "sync/SyncStateRepository.h"

#include "core/ProfileDataDirectory.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/SqliteDatabase.h"
#include "storage/ProfileSession.h"
#include "storage/StorageProfile.h"

#include <memory>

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


std::optional<qint64> sqlFlag(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    return *text == QLatin1String("1") || *text == QLatin1String("true") ? 1 : 0;
}

} // namespace

// One open database file.
class SyncStateRepository::Database : public SqliteDatabase {
public:
    explicit Database(const QString& path) : SqliteDatabase(path, QStringLiteral("the sync-state database"), createSchema) {}
};

SyncStateRepository::SyncStateRepository(const AppDirectories& directories) : directories_(directories) {}

SyncStateRepository::~SyncStateRepository() = default;

SyncStateRepository::Database& SyncStateRepository::openDatabase()
{
    if (!Platform::hasLocalAppFolders())
        throw DatabaseError("Web not supported");
    const StorageProfile profile = requireActiveProfile();
    const QString key = profileDirectoryKey(profile);
    auto found = databases_.find(key);
    if (found == databases_.end()) {
        const QString path =
            profileDataDirectory(directories_.data, profile).path + QStringLiteral("/sync-state.sql");
        found = databases_.insert(key, std::make_shared<Database>(path));
    }
    return **found;
}

QCoro::Task<qint64> SyncStateRepository::insert(SyncStateEntry row)
{
    Database& database = openDatabase();
    database
        .prepare(QStringLiteral(
            "insert or replace into sync (remoteId, localPath, localFsModified, remoteServerModified, "
            "lowPrecisionRemoteServerModified, remoteServerModifiedDeleteMarker, remoteETag, conflict) "
            "values (?, ?, ?, ?, ?, ?, ?, ?)"))
        .bind(row.remoteId)
        .bind(row.localPath)
        .bind(row.localFsModified)
        .bind(row.remoteServerModified)
        .bind(row.lowPrecisionRemoteServerModified)
        .bind(row.remoteServerModifiedDeleteMarker)
        .bind(row.remoteETag)
        .bind(sqlFlag(row.conflict))
        .step();
    co_return database.lastInsertRowId();
}

QCoro::Task<int> SyncStateRepository::setRemoteServerModified(QString remoteId, QDateTime time)
{
    // updated_at is the local wall-clock time without a zone, as every update writes it.
    const QString now = Clock::now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    Database& database = openDatabase();
    database.prepare(QStringLiteral("update sync set remoteServerModified = ?, updated_at = ? where remoteId = ?"))
        .bind(time.toString(Qt::ISODateWithMs))
        .bind(now)
        .bind(remoteId)
        .step();
    co_return database.changes();
}

} // namespace tessary
