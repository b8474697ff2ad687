#pragma once

#include "browser/listing/EntryActionContext.h"
#include "transfers/RemoteEntry.h"

#include <QList>
#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

// The download actions of the entry menu: copies of remote files in the device's download folder
// (deviceDownloadFolder), through the transfer manager so that their progress shows on the
// transfers screen. Entries are read with the location's profile (a received share's own).

// Queues each file as a download into the download folder under its first free name; in the
// offline locations copies the complete offline copy instead (an incomplete one is skipped).
// A folder in the selection stops it with a snackbar; no download folder stops it silently with
// the selection kept; otherwise the selection is cleared.
QCoro::Task<> downloadEntries(EntryActionContext context, QList<RemoteEntry> entries);

// Downloads the files, each into a member file in a private folder under the app's temporary
// folder, and writes them as one archive "download_<epoch ms>.zip" into the download folder.
// Completes once the archive is written or dropped. A member that fails is left out (its transfer
// says why), and when none arrived there is no archive and no toast; a stop part-way (no profile, an address that cannot be signed) or an archive that
// cannot be written shows the reason and leaves no archive. The member files go in every case.
QCoro::Task<> queueZipDownload(EntryActionContext context, QList<RemoteEntry> entries);

// "download_" + milliseconds since the epoch + ".zip".
QString zipDownloadName();

} // namespace tessary
