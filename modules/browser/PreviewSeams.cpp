/*
 * Forwards text saving and cache downloads to functions held in one process-wide object. A
 * function that is not set makes its call fail with NotAvailableYetError, so it has to be
 * installed before the first use.
 */
#include "browser/PreviewSeams.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

PreviewSeams& previewSeams()
{
    static PreviewSeams seams;
    return seams;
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
