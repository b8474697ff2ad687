/*
 * Downloads a previewed entry into memory: the dialog gets an empty file path and a byte array to
 * fill, which is returned only when the download reports success.
 */
#include "browser/preview/PreviewState.h"

#include "browser/preview/DownloadProgressDialog.h"
#include "transfers/DownloadRequest.h"

namespace tessary {

QCoro::Task<std::optional<QByteArray>> PreviewState::downloadBytes(RemoteEntry entry, StorageProfile profile)
{
    DownloadProgressDialog dialog(entry, reporter_);
    const QByteArray url = resolveDownloadUrl(entry, false, profile);
    QByteArray bytes;
    const std::optional<QString> noFile;
    if (!co_await dialog.download(noFile, &bytes, url, profile, DownloadedFileAccess::usual))
        co_return std::nullopt;
    co_return bytes;
}

} // namespace tessary
