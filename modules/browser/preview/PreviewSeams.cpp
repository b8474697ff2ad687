/*
 * Keeps one process-wide set of functions through which the previews save and download, so the
 * views need no reference to the browser's parts. installPreviewSeams fills the set, and the free
 * functions at the end look it up on each call and throw while the slot they need is empty. A save
 * passes from saveEditedText through the installed function to uploadEditedText.
 */
#include "browser/preview/PreviewSeams.h"

#include "browser/preview/OpenWithSystemApp.h"
#include "core/ServicesNotAvailable.h"
#include "storage/ObjectUpload.h"
#include "transfers/TransferManager.h"

#include <QBuffer>
#include <QFileInfo>

namespace tessary {

PreviewSeams& previewSeams()
{
    static PreviewSeams seams;
    return seams;
}

QCoro::Task<bool> uploadEditedText(TransferManager& transfers, QString key, QByteArray bytes)
{
    // The buffer reads from this coroutine's own copy of the bytes, which stays in place while the
    // upload is suspended.
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    const QString extension = QFileInfo(key).suffix().toLower();
    const std::optional<UploadResult> result =
        co_await transfers.uploadDroppedFile(&stream, bytes.size(), extension, key);
    co_return result.has_value();
}

void installPreviewSeams(BrowserParts& parts)
{
    // Both functions hold the parts by reference, so the parts must outlive every call made
    // through the seams.
    previewSeams().saveEditedText = [&parts](RemoteEntry entry, QByteArray bytes) {
        return uploadEditedText(parts.transfers, entry.id, std::move(bytes));
    };
    previewSeams().downloadToPreviewCache = [&parts](RemoteEntry entry) {
        return downloadToPreviewCache(parts, std::move(entry));
    };
}

QCoro::Task<bool> saveEditedText(RemoteEntry entry, QByteArray bytes)
{
    if (!previewSeams().saveEditedText)
        throw NotAvailableYetError(QStringLiteral("Saving edited text"));
    co_return co_await previewSeams().saveEditedText(std::move(entry), std::move(bytes));
}

QCoro::Task<std::optional<QString>> downloadToPreviewCache(RemoteEntry entry)
{
    if (!previewSeams().downloadToPreviewCache)
        throw NotAvailableYetError(QStringLiteral("Downloading into the preview cache"));
    co_return co_await previewSeams().downloadToPreviewCache(std::move(entry));
}

} // namespace tessary
