#pragma once

#include "browser/listing/EntryActionContext.h"
#include "transfers/RemoteEntry.h"

#include <QList>
#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

class TransferManager;

// The download actions of the entry menu: copies of remote files in the device's download folder
// (deviceDownloadFolder), through the transfer manager so that their progress shows on the
// transfers screen. Entries are read with the location's profile (a received share's own).

// Queues each file as a download into the download folder under its first free name; in the
// offline locations copies the complete offline copy instead (an incomplete one is skipped).
// A folder in the selection stops it with a snackbar; no download folder stops it silently with
// the selection kept; otherwise the selection is cleared.
QCoro::Task<> downloadEntries(EntryActionContext context, QList<RemoteEntry> entries);

// Downloads the files as one ZIP archive into the download folder (TransferManager::downloadZip),
// its member files in a private folder under the app's temporary folder. Completes once the
// archive is written or dropped; what the user hears of it comes from connectZipDownloadFeedback.
QCoro::Task<> queueZipDownload(EntryActionContext context, QList<RemoteEntry> entries);

// Shows what the manager announces of its ZIP downloads: how many files were queued (with a
// "View" action that opens the transfers screen), the archive saved, or why there is none. Set up
// once per manager at start-up.
void connectZipDownloadFeedback(TransferManager& manager);

} // namespace tessary
