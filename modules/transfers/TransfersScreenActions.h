#pragma once

#include "transfers/TransferRecords.h"
#include "transfers/TransfersNavigation.h"

#include <QList>
#include <QString>
#include <functional>

namespace tessary {

class TransferManager;

// One row of the transfers screen: a transfer of the manager's map under its key, or an upload
// of the waiting queue (which the key alone cannot name: one file may be queued for two folders).
struct TransferRow {
    QString key; // a download's fingerprint, the fingerprint of an upload's file
    AnyTransfer transfer;
    bool queued = false;
};

// The status a tab lists.
TransferQueueStatus tabStatus(TransfersTab tab);

// The rows of a tab, grouped by kind in the screen's section order (downloads, uploads, offline,
// media backups, sync downloads, sync uploads) and otherwise in the manager's order: the map's
// transfers with the tab's status, and on the Waiting tab the waiting queue after them.
QList<TransferRow> transfersOfTab(const TransferManager& manager, TransfersTab tab);

// Whether the row offers Retry: a failed upload queued from the browser, or a failed download of
// the user or of the offline store whose file is known (DownloadTransfer::canRetry). Sync and
// backup transfers are not retried, and a direct sync or backup upload must never reach the queue,
// whose worker would take its plain parent folder for an object key.
bool canRetry(const TransferRow& row);
// Whether the row offers Cancel: a transfer that runs.
bool canCancel(const TransferRow& row);

// How a retry starts the upload runner.
using UploadRunnerStart = std::function<void(TransferManager&)>;
// The app's start: TransferManager::runUploads, not awaited, with its failure logged.
void startUploadRunner(TransferManager& manager);

// Queues the failed upload under key again unless an equal upload already waits in the queue
// (TransferManager::requeueFailedUpload), then says so and starts the upload runner without
// waiting for it. Returns whether it queued the upload.
bool retryUpload(TransferManager& manager, const QString& key, const UploadRunnerStart& start = startUploadRunner);
// Starts the failed download under key again (TransferManager::retryFailedDownload) without
// waiting for it, its failure logged, and says "Queued file for download.". Returns whether it
// started it.
bool retryDownload(TransferManager& manager, const QString& key);
// The row's Retry: retryUpload or retryDownload, by the transfer's kind.
bool retryTransfer(TransferManager& manager, const QString& key, const UploadRunnerStart& start = startUploadRunner);
// Retries every failed transfer of the map that offers Retry; says "Transfers added to the queue"
// when one was retried.
void retryAllTransfers(TransferManager& manager, const UploadRunnerStart& start = startUploadRunner);
// Cancels every running transfer; says "Cancelled all transfers" when there was one.
void cancelAllTransfers(TransferManager& manager);
// The row's Delete: a map transfer is cancelled, then removed; a queued upload leaves the queue.
void deleteTransfer(TransferManager& manager, const TransferRow& row);
// The app bar's Delete: on the Waiting tab the waiting queue is emptied (uploads the runner took
// and has not started yet stay in the map); on the others the map's transfers of the tab's status are cancelled and
// removed. Says "Transfers deleted", also when there was nothing.
void deleteTabTransfers(TransferManager& manager, TransfersTab tab);

} // namespace tessary
