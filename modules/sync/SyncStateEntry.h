#pragma once

#include "sync/SyncEnums.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace tessary {

// One row of the table "sync": what the last sync knew of one path on both sides, and the
// conflict it left there. The tree builders fill the same record from a folder or a listing.
struct SyncStateEntry {
    QString remoteId; // the plain object key (an implied folder of a remote tree: its relative path)
    QString localPath;
    // Kept in memory only: a row read from the table is never a folder.
    bool isFolder = false;
    std::optional<QDateTime> localFsModified;
    // Kept in memory only.
    std::optional<QDateTime> remoteClientModified;
    std::optional<QDateTime> remoteServerModified;             // the listing's time, milliseconds
    std::optional<QDateTime> lowPrecisionRemoteServerModified; // a download's header time, seconds
    std::optional<QDateTime> remoteServerModifiedDeleteMarker;
    std::optional<QString> remoteETag; // without quotes
    std::optional<QString> unverifiedRemoteETag;
    std::optional<bool> conflict;
    std::optional<ConflictType> conflictType;
    std::optional<ConflictResolution> conflictResolution;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;

    bool operator==(const SyncStateEntry&) const = default;
};

} // namespace tessary
