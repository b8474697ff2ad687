#pragma once

#include <QDateTime>
#include <QString>
#include <QCoro/QCoroTask>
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

// The active profile's sync-state database. No database is opened by the constructor.
class SyncStateRepository {
public:
    explicit SyncStateRepository(const AppDirectories& directories) : directories_(directories) {}

    // Writes the row, replacing one with the same key; completes with the row id.
    QCoro::Task<qint64> insert(SyncStateEntry row);
    // Sets remoteServerModified (and updated_at = now) of the rows of remoteId; completes with the
    // number of rows changed.
    QCoro::Task<int> setRemoteServerModified(QString remoteId, QDateTime time);

private:
    const AppDirectories& directories_;
};

} // namespace tessary
