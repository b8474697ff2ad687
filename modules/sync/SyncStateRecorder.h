#pragma once

#include "transfers/DownloadService.h"
#include "transfers/SyncUploadRecorder.h"

namespace tessary {

class SyncStateRepository;

// Writes the row of a finished sync transfer into the sync-state database of the transfer's
// profile: the state both sides agree on once the file went across. The row's listing time is
// then set by the sync run that started the transfer (SyncRun), which lists the object.
class SyncStateRecorder : public SyncUploadRecorder {
public:
    explicit SyncStateRecorder(SyncStateRepository& repository) : repository_(repository) {}

    // {remoteId = the plain key, localPath, localFsModified of the content sent, remoteETag}.
    QCoro::Task<> recordUpload(SyncUpload upload) override;
    // {remoteId = the plain key, localPath, the downloaded file's time, remoteETag and the
    // whole-second time of the reply's headers}. Installed with
    // DownloadService::setSyncDownloadRecorder.
    QCoro::Task<> recordDownload(DownloadService::SyncDownload download);

private:
    SyncStateRepository& repository_;
};

} // namespace tessary
