#pragma once

#include "storage/StorageProfile.h"
#include "sync/SyncStateEntry.h"
#include "sync/SyncTransfers.h"

#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

class SyncSettingsRepository;
class SyncStateRepository;

// Writes the row of a file a sync run transferred into the sync-state database of the run's
// profile: the state both sides agree on once the file went across. The row's listing time is
// set later by the run (SyncRun), which lists the transferred objects once its passes are over.
//
// Only while a stored pair covers the row: a pair deleted while its transfer was under way has
// had its rows forgotten, and the transfer must not bring one back.
class SyncStateRecorder {
public:
    SyncStateRecorder(SyncStateRepository& rows, SyncSettingsRepository& pairs) : rows_(rows), pairs_(pairs) {}

    // {remoteId = plainKey, localPath, localFsModified, remoteETag, and a download's whole-second
    // reply time}. Database failures are thrown.
    QCoro::Task<> record(StorageProfile profile, QString plainKey, TransferredFile file);

private:
    SyncStateRepository& rows_;
    SyncSettingsRepository& pairs_;
};

} // namespace tessary
