#include "sync/SyncStateRecorder.h"

#include "storage/RemotePath.h"
#include "sync/SyncStateRepository.h"

#include <algorithm>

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
    co_await write(upload.profile, row);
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
    co_await write(download.profile, row);
}

QCoro::Task<> SyncStateRecorder::write(StorageProfile profile, SyncStateEntry row)
{
    const QList<SyncFolder> pairs = co_await pairs_.listSyncFolders(profile);
    if (std::none_of(pairs.begin(), pairs.end(),
                     [&row](const SyncFolder& pair) { return pairCovers(pair, row.remoteId, row.localPath); }))
        co_return;
    co_await repository_.insert(profile, row);
}

} // namespace tessary
