#pragma once

#include "core/ProfileDatabases.h"
#include "storage/StorageProfile.h"
#include "sync/SyncFolder.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

struct AppDirectories;

// A profile's folder pairs: "sync-settings2.sql" in the profile's data folder, table
// "sync_settings", one row per (localPath, remotePath). Each call names the profile it works on.
// Every value is bound, never spliced into SQL.
class SyncSettingsRepository {
public:
    explicit SyncSettingsRepository(const AppDirectories& directories);

    // The profile's database, opened (and made, version 1) on first use and kept open.
    SqliteDatabase& openSyncSettingsDb(const StorageProfile& profile);

    // Writes the pair, replacing a row with the same two paths.
    QCoro::Task<> insert(StorageProfile profile, SyncFolder folder);
    // The pairs in table order; with `enabled`, only those enabled (true) or stopped (false).
    QCoro::Task<QList<SyncFolder>> listSyncFolders(StorageProfile profile, std::optional<bool> enabled = std::nullopt);
    // The stored row of the folder's two paths while it is enabled, or none.
    QCoro::Task<std::optional<SyncFolder>> findEnabledSyncFolder(StorageProfile profile, SyncFolder folder);

    // The updates below change the row of the folder's two paths and set its updated_at to now
    // (local time); they complete with the number of rows changed.
    // Sets lastSynced to now and completes with that time.
    QCoro::Task<QDateTime> setLastSynced(StorageProfile profile, SyncFolder folder);
    // No text clears the error.
    QCoro::Task<int> setError(StorageProfile profile, SyncFolder folder, std::optional<QString> error);
    QCoro::Task<int> setConflict(StorageProfile profile, SyncFolder folder, bool conflict);
    QCoro::Task<int> setEnabled(StorageProfile profile, SyncFolder folder, bool enabled);
    QCoro::Task<int> remove(StorageProfile profile, SyncFolder folder);

private:
    ProfileDatabases databases_;
};

} // namespace tessary
