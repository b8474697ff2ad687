#pragma once

#include "sync/SyncEnums.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace tessary {

// One folder pair: a local folder kept in step with a remote prefix (a row of "sync_settings").
struct SyncFolder {
    QString localPath;  // as the user chose it
    QString remotePath; // the plain prefix, ending with one "/" ("/" is the bucket root)
    SyncMode mode = SyncMode::twoway;
    std::optional<bool> conflict;
    bool enabled = true;
    std::optional<QDateTime> lastSynced;
    std::optional<QString> error;

    bool operator==(const SyncFolder&) const = default;
};

// Names the pair in the runner's lists and its watcher: the hex SHA-256 of the SHA-256 of the
// local path followed by the SHA-256 of the remote path (UTF-8 both).
QString syncPairKey(const SyncFolder& folder);
// "sync-" and the first 10 digits of the pair key: the logger every run of the pair logs on.
QString syncLoggerName(const SyncFolder& folder);
// Whether the row of (remoteId, localPath) is one of the pair's: its local path is the pair's
// folder or lies under it, and its remote id starts with the pair's remote path (any for "/").
bool pairCovers(const SyncFolder& folder, const QString& remoteId, const QString& localPath);

} // namespace tessary
