#pragma once

#include "sync/SyncSettingsRepository.h"
#include "sync/SyncStateEntry.h"
#include "sync/SyncStateRepository.h"
#include "transfers/DownloadService.h"
#include "transfers/SyncUploadRecorder.h"

namespace tessary {

// Writes the row of a finished sync transfer into the sync-state database of the transfer's
// profile: the state both sides agree on once the file went across. The row's listing time is
// then set by the sync run that started the transfer (SyncRun), which lists the object.
//
// Only while a stored pair covers the row: a pair deleted while its transfer was under way has
// had its rows forgotten, and the transfer must not bring one back.
class SyncStateRecorder : public SyncUploadRecorder {
public:
    // The pairs are read through a handle of the recorder's own on the same databases.
    explicit SyncStateRecorder(SyncStateRepository& repository)
        : repository_(repository), pairs_(repository.directories())
    {}

    // {remoteId = the plain key, localPath, localFsModified of the content sent, remoteETag}.
    QCoro::Task<> recordUpload(SyncUpload upload) override;
    // {remoteId = the plain key, localPath, the downloaded file's time, remoteETag and the
    // whole-second time of the reply's headers}. Installed with
    // DownloadService::setSyncDownloadRecorder.
    QCoro::Task<> recordDownload(DownloadService::SyncDownload download);

private:
    QCoro::Task<> write(StorageProfile profile, SyncStateEntry row);

    SyncStateRepository& repository_;
    SyncSettingsRepository pairs_;
};

} // namespace tessary
