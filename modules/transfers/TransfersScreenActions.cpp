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
    return static_cast<int>(std::find(sectionOrder.begin(), sectionOrder.end(), type) - sectionOrder.begin());
}

UploadRunnerStart& runnerStart()
{
    static UploadRunnerStart start;
    return start;
}

void startUploadRunner(TransferManager& manager)
{
    if (runnerStart())
        runnerStart()(manager);
    else
        startReported(QStringLiteral("The upload runner"), manager.runUploads());
}

// The same upload: the same file for the same folder under the same task.
bool sameUpload(const UploadTransfer& a, const UploadTransfer& b)
{
    return a.taskId == b.taskId && a.fileUpload.path == b.fileUpload.path &&
           a.fileUpload.parentId == b.fileUpload.parentId;
}

bool isQueued(const TransferManager& manager, const UploadTransfer& upload)
{
    const auto& queue = manager.waitingQueue();
    return std::any_of(queue.begin(), queue.end(), [&](const UploadTransfer& item) { return sameUpload(item, upload); });
}

// The upload as the queue takes a new one: waiting from its start, without the old error, the
// old progress or the handles of the run that failed.
UploadTransfer queueItemFor(const UploadTransfer& failed)
{
    UploadTransfer::Options options;
    options.type = failed.type;
    return UploadTransfer(failed.fileUpload, failed.taskId, failed.appVersion, options);
}

void notifyAndSave(TransferManager& manager)
{
    manager.notifyListeners();
    manager.scheduleSave();
}

} // namespace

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
        const AnyTransfer& transfer = *map.find(key);
        if (transferBase(transfer).status == status)
            rows.append(TransferRow{key, transfer, false});
    }
    if (tab == TransfersTab::waiting)
        for (const UploadTransfer& item : manager.waitingQueue())
            rows.append(TransferRow{item.fileUpload.fingerprint.value_or(QString()), item, true});
    std::stable_sort(rows.begin(), rows.end(), [](const TransferRow& a, const TransferRow& b) {
        return sectionRank(transferType(a.transfer)) < sectionRank(transferType(b.transfer));
    });
    return rows;
}

bool canRetry(const TransferRow& row)
{
    const auto* upload = std::get_if<UploadTransfer>(&row.transfer);
    return upload && !row.queued && upload->status == TransferQueueStatus::error &&
           upload->type == FileTransferType::upload && !upload->isDirectUpload();
}

bool canCancel(const TransferRow& row)
{
    return !row.queued && transferBase(row.transfer).status == TransferQueueStatus::inProgress;
}

bool retryUpload(TransferManager& manager, const QString& key)
{
    bool queued = false;
    const AnyTransfer* found = manager.transfers().find(key);
    if (found && canRetry(TransferRow{key, *found, false})) {
        const auto& upload = std::get<UploadTransfer>(*found);
        if (!isQueued(manager, upload)) {
            QList<UploadTransfer> queue = manager.waitingQueue();
            queue.append(queueItemFor(upload));
            manager.setWaitingQueue(std::move(queue));
            queued = true;
            showSnackMessage(QStringLiteral("Queued file for upload"));
            startUploadRunner(manager);
        }
    }
    notifyAndSave(manager);
    manager.scheduleWaitingQueueSave();
    return queued;
}

void retryAllUploads(TransferManager& manager)
{
    const TransferMap map = manager.transfers(); // retries notify, and listeners may swap the map
    int queued = 0;
    for (const QString& key : map.keys())
        if (canRetry(TransferRow{key, *map.find(key), false}) && retryUpload(manager, key))
            ++queued;
    if (queued == 0)
        return;
    notifyAndSave(manager);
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
    if (cancelled == 0)
        return;
    notifyAndSave(manager);
    showSnackMessage(QStringLiteral("Cancelled all transfers"));
}

void deleteTransfer(TransferManager& manager, const TransferRow& row)
{
    if (row.queued) {
        // Only this queue item: the key may also name a transfer of the map (a failed upload
        // that was retried, or the same file running for another folder).
        QList<UploadTransfer> queue = manager.waitingQueue();
        const auto& item = std::get<UploadTransfer>(row.transfer);
        const auto found = std::find_if(queue.begin(), queue.end(),
                                        [&](const UploadTransfer& queued) { return sameUpload(queued, item); });
        if (found != queue.end()) {
            queue.erase(found);
            manager.setWaitingQueue(std::move(queue));
            manager.scheduleWaitingQueueSave();
        }
    } else {
        manager.cancelTransfer(row.key);
        manager.removeTransfer(row.key);
    }
    notifyAndSave(manager);
}

void deleteTabTransfers(TransferManager& manager, TransfersTab tab)
{
    if (tab == TransfersTab::waiting) {
        // Queued uploads have no request to cancel, and cancelling by their key could stop a
        // running transfer of the same file.
        manager.setWaitingQueue({});
        manager.scheduleWaitingQueueSave();
    } else {
        const TransferQueueStatus status = tabStatus(tab);
        QList<QString> removed;
        for (const QString& key : manager.transfers().keys())
            if (transferBase(*manager.transfers().find(key)).status == status)
                removed.append(key);
        for (const QString& key : removed)
            manager.cancelTransfer(key);
        if (!removed.isEmpty())
            notifyAndSave(manager);
        // Taken from the map as it is after the cancels, which may have ended some transfers.
        TransferMap kept;
        const TransferMap& current = manager.transfers();
        for (const QString& key : current.keys())
            if (!removed.contains(key))
                kept.put(key, *current.find(key));
        manager.setTransfers(std::move(kept));
        manager.scheduleSave();
    }
    manager.notifyListeners();
    showSnackMessage(QStringLiteral("Transfers deleted"));
}

void setUploadRunnerStartForTesting(UploadRunnerStart start)
{
    runnerStart() = std::move(start);
}

} // namespace tessary
