/*
 * Runs single sync transfers through the transfer manager and turns each outcome into a
 * TransferredFile, or none if it did not succeed. The fingerprint in that result is what fail
 * later uses to mark the same transfer as an error.
 */
#include "sync/SyncTransfers.h"

#include "storage/AppError.h"
#include "storage/ObjectUpload.h"
#include "transfers/TransferManager.h"

#include <QFileInfo>

namespace tessary {

QCoro::Task<std::optional<TransferredFile>> SyncTransfers::download(RemoteEntry entry, QString localPath,
                                                                     StorageProfile profile)
{
    // Asked now because the entry is moved into the call below.
    const bool folder = entry.isFolder();
    const FileDownload download = co_await manager_.downloadMirror(std::move(entry), localPath,
                                                                   FileTransferType::sync_download, std::move(profile));
    // A folder is judged by the directory on disk. A file needs both a result and a transfer that
    // ended as completed.
    if (folder ? !QFileInfo(localPath).isDir() : !download.result || !completed(download.fingerprint))
        co_return std::nullopt;
    TransferredFile file{download.fingerprint, localPath, {}, std::nullopt, std::nullopt};
    // Without a result, as a folder may have, the times and the ETag stay unset.
    if (download.result) {
        file.localModified = QFileInfo(localPath).lastModified();
        file.eTag = download.result->etag;
        file.serverModified = download.result->lastModified;
    }
    co_return file;
}

QCoro::Task<std::optional<TransferredFile>> SyncTransfers::upload(LocalFileRef file, StorageProfile profile)
{
    if (!file.fingerprint)
        co_return std::nullopt; // gone since the walk
    // Fingerprint and path are copied here because file is moved into uploadFile below.
    TransferredFile sent{*file.fingerprint, file.path.value_or(QString()), {}, std::nullopt, std::nullopt};
    // Read before the upload: the row must hold the time of the content that was sent.
    sent.localModified = QFileInfo(sent.localPath).lastModified();
    const std::optional<UploadResult> stored =
        co_await manager_.uploadFile(std::move(file), FileTransferType::sync_upload, std::move(profile));
    // uploadFile gives a result only for a completed transfer, so the status is not checked again
    // here.
    if (!stored)
        co_return std::nullopt;
    sent.eTag = stored->eTag;
    co_return sent;
}

void SyncTransfers::fail(const TransferredFile& file, const QString& text)
{
    manager_.markError(file.fingerprint, initAppError(text));
}

bool SyncTransfers::completed(const QString& fingerprint) const
{
    // A transfer no longer in the map gives a null pointer and counts as not completed.
    const AnyTransfer* transfer = std::as_const(manager_).transfers().find(fingerprint);
    return transfer && transferBase(*transfer).status == TransferQueueStatus::completed;
}

} // namespace tessary
