#include "sync/SyncTransfers.h"

#include "transfers/TransferManager.h"

#include <QFileInfo>

namespace tessary {

QCoro::Task<bool> SyncTransfers::download(RemoteEntry entry, QString localPath, StorageProfile profile)
{
    const bool folder = entry.isFolder();
    const QString fingerprint = co_await manager_.downloadFile(std::move(entry), false, localPath, true,
                                                               FileTransferType::sync_download, std::move(profile));
    co_return folder ? QFileInfo(localPath).isDir() : completed(fingerprint);
}

QCoro::Task<bool> SyncTransfers::upload(LocalFileRef file, StorageProfile profile)
{
    if (!file.fingerprint)
        co_return false; // gone since the walk
    co_return co_await manager_.uploadFile(std::move(file), FileTransferType::sync_upload, true, std::move(profile));
}

bool SyncTransfers::completed(const QString& fingerprint) const
{
    const AnyTransfer* transfer = std::as_const(manager_).transfers().find(fingerprint);
    return transfer && transferBase(*transfer).status == TransferQueueStatus::completed;
}

} // namespace tessary
