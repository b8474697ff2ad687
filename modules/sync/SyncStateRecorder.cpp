#include "sync/SyncStateRecorder.h"

#include "storage/RemotePath.h"
#include "sync/SyncStateRepository.h"

namespace tessary {

QCoro::Task<> SyncStateRecorder::recordUpload(SyncUpload upload)
{
    SyncStateEntry row;
    row.remoteId = upload.plainKey;
    row.localPath = upload.localPath;
    row.isFolder = upload.plainKey.endsWith(u'/');
    if (upload.localModified.isValid())
        row.localFsModified = upload.localModified;
    row.remoteETag = upload.eTag;
    co_await repository_.insert(upload.profile, row);
}

QCoro::Task<> SyncStateRecorder::recordDownload(DownloadService::SyncDownload download)
{
    SyncStateEntry row;
    row.remoteId = decryptRemotePath(download.entryId, download.profile);
    row.localPath = download.localPath;
    row.isFolder = download.entryId.endsWith(u'/');
    if (download.localModified.isValid())
        row.localFsModified = download.localModified;
    row.remoteETag = download.result.etag;
    row.lowPrecisionRemoteServerModified = download.result.lastModified;
    co_await repository_.insert(download.profile, row);
}

} // namespace tessary
