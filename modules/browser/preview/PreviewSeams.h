#pragma once

#include "transfers/RemoteEntry.h"

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace tessary {

struct BrowserParts;
class TransferManager;

// What the previews hand to the download and save actions, which sit beside them in the browser
// and are installed at start-up. Until one is installed, the call fails with
// NotAvailableYetError, which the views show like any other failure.
struct PreviewSeams {
    // Uploads the edited text's bytes over the entry's object. False when the upload gave no
    // result; throws on failure.
    std::function<QCoro::Task<bool>(RemoteEntry entry, QByteArray bytes)> saveEditedText;
    // Downloads the entry into the preview cache with the progress card. The local file, or none
    // when the download failed or was cancelled (its feedback is its own).
    std::function<QCoro::Task<std::optional<QString>>(RemoteEntry entry)> downloadToPreviewCache;
};

PreviewSeams& previewSeams();

// Installs the app's: saving uploads the bytes over the entry's object through the parts'
// transfer manager (uploadEditedText), the preview cache download runs with its progress dialog.
void installPreviewSeams(BrowserParts& parts);

// A streamed upload of the bytes to the object key, registered as a transfer like any other;
// whether it gave a result.
QCoro::Task<bool> uploadEditedText(TransferManager& transfers, QString key, QByteArray bytes);

// Through the installed seams, or NotAvailableYetError.
QCoro::Task<bool> saveEditedText(RemoteEntry entry, QByteArray bytes);
QCoro::Task<std::optional<QString>> downloadToPreviewCache(RemoteEntry entry);

} // namespace tessary
