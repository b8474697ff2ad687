#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace tessary {

struct AppDirectories;

// A row of the table "sync": what the last sync knew of one path on both sides.
struct SyncStateEntry {
    QString remoteId; // the plain object key
    QString localPath;
    bool isFolder = false;
    std::optional<QString> localFsModified; // ISO 8601
    std::optional<QString> remoteETag;
    std::optional<QString> remoteClientModified;
    std::optional<QString> remoteServerModified;
    std::optional<QString> lowPrecisionRemoteServerModified;
    std::optional<QString> remoteServerModifiedDeleteMarker;
    std::optional<QString> unverifiedRemoteETag;
    std::optional<QString> conflict;
    std::optional<QString> conflictType;
    std::optional<QString> conflictResolution;
};

// The active profile's sync-state database: "sync-state.sql" in the profile's data directory
// (named by the hex SHA-256 of host + "|" + bucketName), table "sync". No database is opened by
// the constructor; each profile's file is opened on first use and kept open. Every value is bound,
// never spliced into SQL.
class SyncStateRepository {
public:
    explicit SyncStateRepository(const AppDirectories& directories);
    ~SyncStateRepository();
    SyncStateRepository(const SyncStateRepository&) = delete;
    SyncStateRepository& operator=(const SyncStateRepository&) = delete;

    // Writes the row, replacing one with the same (remoteId, localPath) whole; completes with the
    // row id. The time fields are stored as given (callers write UTC ISO 8601 text).
    QCoro::Task<qint64> insert(SyncStateEntry row);
    // Sets remoteServerModified (and updated_at = now) of the rows of remoteId; completes with the
    // number of rows changed.
    QCoro::Task<int> setRemoteServerModified(QString remoteId, QDateTime time);

private:
    class Database;
    Database& openDatabase();

    const AppDirectories& directories_;
    QHash<QString, std::shared_ptr<Database>> databases_; // by profile directory key
};

} // namespace tessary
