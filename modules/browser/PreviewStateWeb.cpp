/*
 * Downloads one entry into memory behind a progress dialog that can cancel it. The caller gets the
 * bytes, or nullopt after a cancel or a failure already shown to the user; logic errors are passed
 * on as exceptions.
 */
#include "browser/PreviewState.h"

#include "browser/DownloadProgressDialog.h"
#include "core/Feedback.h"
#include "platform/Logger.h"
#include "transfers/DownloadErrors.h"
#include "transfers/DownloadObject.h"
#include "transfers/DownloadRequest.h"

#include <stdexcept>

namespace tessary {

QCoro::Task<std::optional<QByteArray>> PreviewState::downloadBytes(RemoteEntry entry, StorageProfile profile)
{
    DownloadProgressDialog dialog(entry);
    // Outside the try: a failure here goes to the caller without the snack message.
    const QByteArray url = resolveDownloadUrl(entry, false, profile);
    QByteArray bytes;
    const TransferEventCallback onEvent = [&dialog](const TransferEvent& event) {
        if (event.code == TransferEventCode::progress)
            dialog.setLoaded(event.bytes);
    };
    try {
        co_await downloadObject(std::nullopt, &bytes, url, onEvent, dialog.cancelToken(), profile);
        co_return bytes;
    } catch (const std::logic_error&) {
        throw;
    } catch (...) {
        // Asked first, because a download the user stopped must not be reported as failed.
        if (dialog.cancelled())
            co_return std::nullopt;
        instanceLogger().warning(QStringLiteral("Preview failed. Error: ") + downloadErrorText(std::current_exception()));
        showSnackMessage(QStringLiteral("Could not download file, try again"));
        co_return std::nullopt;
    }
}

} // namespace tessary
