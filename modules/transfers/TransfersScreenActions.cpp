/*
 * Collects the rows of the transfers screen and carries out its retry, cancel and delete actions
 * on the TransferManager. Rows come from the manager's map and its waiting queue, and the queued
 * flag set on a row later decides which of the two a delete touches. Actions on many transfers
 * walk a copy of the map, so its keys and statuses stay put while the manager works. Downloads and
 * the upload runner are started without being awaited, so a success result means started, not
 * finished.
 */
#include "transfers/TransfersScreenActions.h"

#include "core/CrashReporter.h"
#include "core/Feedback.h"
#include "transfers/TransferManager.h"

#include <algorithm>
#include <array>

namespace tessary {

namespace {

// The screen's sections, in the order they are shown.
constexpr std::array sectionOrder{FileTransferType::download,      FileTransferType::upload,
                                  FileTransferType::offline,       FileTransferType::backup,
                                  FileTransferType::sync_download, FileTransferType::sync_upload};

int sectionRank(FileTransferType type)
{
    // The rank is the position in sectionOrder: upload gives 1 and sync_upload gives 5. A type
    // missing from the array would give 6 and sort after the others.
    return static_cast<int>(std::find(sectionOrder.begin(), sectionOrder.end(), type) - sectionOrder.begin());
}

// The key is taken by value so that it lives in the coroutine's frame while the download is
// awaited, after the caller has returned. The manager is only referenced and must outlive the
// task.
QCoro::Task<> runRetriedDownload(TransferManager& manager, QString key)
{
    co_await manager.retryFailedDownload(std::move(key));
}

} // namespace

void startUploadRunner(TransferManager& manager)
{
    startReported(QStringLiteral("The upload runner"), manager.runUploads());
}

TransferQueueStatus tabStatus(TransfersTab tab)
{
    switch (tab) {
    case TransfersTab::waiting: return TransferQueueStatus::waiting;
    case TransfersTab::running: return TransferQueueStatus::inProgress;
    case TransfersTab::done: return TransferQueueStatus::completed;
    case TransfersTab::failed: return TransferQueueStatus::error;
    }
    return TransferQueueStatus::waiting;
}

QList<TransferRow> transfersOfTab(const TransferManager& manager, TransfersTab tab)
{
    const TransferQueueStatus status = tabStatus(tab);
    QList<TransferRow> rows;
    const TransferMap& map = manager.transfers();
    for (const QString& key : map.keys()) {
        // The key was just listed by this same map, so the lookup is used without a null check.
        const AnyTransfer& transfer = *map.find(key);
        if (transferBase(transfer).status == status)
            rows.append(TransferRow{key, transfer, false});
    }
    // A queued upload without a fingerprint gets an empty key, so its row can be told apart only
    // by the transfer it carries.
    if (tab == TransfersTab::waiting)
        for (const UploadTransfer& item : manager.waitingQueue())
            rows.append(TransferRow{item.fileUpload.fingerprint.value_or(QString()), item, true});
    // The sort must be stable: within one section it keeps the order of appending, so on the
    // Waiting tab queued uploads stay behind the map's uploads.
    std::stable_sort(rows.begin(), rows.end(), [](const TransferRow& a, const TransferRow& b) {
        return sectionRank(transferType(a.transfer)) < sectionRank(transferType(b.transfer));
    });
    return rows;
}

bool canRetry(const TransferRow& row)
{
    if (row.queued)
        return false;
    return std::visit([](const auto& transfer) { return transfer.canRetry(); }, row.transfer);
}

bool canCancel(const TransferRow& row)
{
    return !row.queued && transferBase(row.transfer).status == TransferQueueStatus::inProgress;
}

bool retryUpload(TransferManager& manager, const QString& key, const UploadRunnerStart& start)
{
    // The upload is back in the queue before start is called, so the runner has something waiting
    // when it begins. When the requeue is refused, neither the message nor the start follows.
    if (!manager.requeueFailedUpload(key))
        return false;
    showSnackMessage(QStringLiteral("Queued file for upload"));
    start(manager);
    return true;
}

bool retryDownload(TransferManager& manager, const QString& key)
{
    const AnyTransfer* transfer = manager.transfers().find(key);
    // The entry is looked up and checked afresh, since the row the user acted on may be older than
    // the map.
    if (!transfer || !canRetry(TransferRow{key, *transfer, false}))
        return false;
    startReported(QStringLiteral("The retried download"), runRetriedDownload(manager, key));
    showSnackMessage(QStringLiteral("Queued file for download."));
    return true;
}

bool retryTransfer(TransferManager& manager, const QString& key, const UploadRunnerStart& start)
{
    const AnyTransfer* transfer = manager.transfers().find(key);
    // A key that is not in the map also goes on to retryUpload, where requeueFailedUpload decides
    // the result.
    if (transfer && std::holds_alternative<DownloadTransfer>(*transfer))
        return retryDownload(manager, key);
    return retryUpload(manager, key, start);
}

void retryAllTransfers(TransferManager& manager, const UploadRunnerStart& start)
{
    const TransferMap map = manager.transfers(); // retries notify, and listeners may swap the map
    int retried = 0;
    for (const QString& key : map.keys())
        if (canRetry(TransferRow{key, *map.find(key), false}) && retryTransfer(manager, key, start))
            ++retried;
    if (retried > 0)
        showSnackMessage(QStringLiteral("Transfers added to the queue"));
}

void cancelAllTransfers(TransferManager& manager)
{
    const TransferMap map = manager.transfers();
    int cancelled = 0;
    for (const QString& key : map.keys()) {
        if (transferBase(*map.find(key)).status != TransferQueueStatus::inProgress)
            continue;
        manager.cancelTransfer(key);
        ++cancelled;
    }
    if (cancelled > 0)
        showSnackMessage(QStringLiteral("Cancelled all transfers"));
}

void deleteTransfer(TransferManager& manager, const TransferRow& row)
{
    // A queued row must hold an UploadTransfer, as the rows made by transfersOfTab do; std::get
    // throws std::bad_variant_access for another kind.
    if (row.queued) {
        // Only this queue item: the key may also name a transfer of the map (a failed upload
        // that was retried, or the same file running for another folder).
        manager.removeQueuedUpload(std::get<UploadTransfer>(row.transfer));
    } else {
        // The transfer is cancelled while its entry is still in the map, and only then removed.
        manager.cancelTransfer(row.key);
        manager.removeTransfers({row.key});
    }
}

void deleteTabTransfers(TransferManager& manager, TransfersTab tab)
{
    if (tab == TransfersTab::waiting) {
        // Queued uploads have no request to cancel, and cancelling by their key could stop a
        // running transfer of the same file.
        manager.clearWaitingQueue();
    } else {
        const TransferQueueStatus status = tabStatus(tab);
        // The keys are gathered before the first cancel, so a transfer whose status changes on
        // being cancelled is still removed with the rest.
        QList<QString> removed;
        const TransferMap map = manager.transfers(); // cancels notify, and listeners may swap the map
        for (const QString& key : map.keys())
            if (transferBase(*map.find(key)).status == status)
                removed.append(key);
        for (const QString& key : removed)
            manager.cancelTransfer(key);
        manager.removeTransfers(removed);
    }
    showSnackMessage(QStringLiteral("Transfers deleted"));
}

} // namespace tessary
