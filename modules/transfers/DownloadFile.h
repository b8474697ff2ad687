#pragma once

#include "transfers/DownloadService.h"
#include "transfers/RemoteEntry.h"
#include "transfers/TransferRecords.h"

#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

class TransferReporter;

// A download registered with the manager: the transfer's fingerprint, and the reply's ETag and
// time when the file is in place (none for a failed download and for a mirrored folder).
struct FileDownload {
    QString fingerprint;
    std::optional<DownloadResult> result;
};

// The download of an entry into a local file, registered with the reporter as a DownloadTransfer
// of the manager's map, to which it reports (the body of TransferManager::downloadFile). Completes when the download has ended, done or
// failed, with the transfer's fingerprint (lower-case hex SHA-256 of the chosen path); a failed
// download ends the transfer in error and does not fail the call.
//
// - mirror with an entry whose filePath ends with "/": creates that folder; the fingerprint is "".
// - avoidOverwrite: the first free name of localPath and its 99 candidates ("a (1).txt"), reserved
//   by creating it empty at once (so a parallel download into the folder takes the next one);
//   all taken fails with "Failed to open file for write". Otherwise the target is localPath
//   itself, which may exist.
// Every download writes into a temporary dot file beside the target, renamed over it only on
// success: a failed or cancelled download leaves an existing file exactly as it was and removes
// only what it created. An offline copy (type offline) is readable by the user only; every other
// download keeps the usual mode. A localPath that climbs out with ".." is refused (UnsafeLocalPathError)
// before anything is created; build it with localDownloadPath or safeLocalPath.
// The profile is the given one, else the active one (NoActiveProfileError without either).
// mirror: the download replaces the target only while the target's modification time (or its
// absence) is still what it was when the download started; an edit made meanwhile wins and the
// download fails with "Local file changed during the download".
QCoro::Task<FileDownload> downloadFile(TransferReporter& reporter, DownloadService& service, RemoteEntry entry,
                                  bool avoidOverwrite, QString localPath, DownloadTarget target = DownloadTarget::replace,
                                  FileTransferType type = FileTransferType::download,
                                  std::optional<StorageProfile> profile = std::nullopt);

} // namespace tessary
