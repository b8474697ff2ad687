/*
 * Turns the events of transfers into writes to the shared map and tells the announce callback
 * about them with values built by the TransferChange factories. A request's events enter through
 * eventsOf, and report routes them by code to showProgress, complete or fail, each of which looks
 * the key up in the map and does nothing when it is gone. The map entry is written before the
 * change is announced, so a listener that reads the map sees the new state. The map and the
 * throttle are held by reference and must outlive the reporter.
 */
#include "transfers/TransferReporter.h"

#include "platform/Clock.h"

namespace tessary {

TransferChange TransferChange::added(FileTransferType type)
{
    TransferChange change;
    change.type = type;
    change.notification = false;
    change.save = true;
    return change;
}

TransferChange TransferChange::progressed(FileTransferType type)
{
    TransferChange change;
    change.type = type;
    return change;
}

TransferChange TransferChange::finished(const AnyTransfer& transfer, const UploadedObject& uploaded)
{
    TransferChange change;
    change.type = transferType(transfer);
    change.save = true;
    change.completed = transfer;
    change.uploaded = uploaded;
    return change;
}

TransferChange TransferChange::failed(FileTransferType type, bool forbidden)
{
    TransferChange change;
    change.type = type;
    change.save = true;
    change.forbidden = forbidden;
    return change;
}

TransferReporter::TransferReporter(TransferMap& map, ProgressThrottle& throttle, Announce announce)
    : map_(map), throttle_(throttle), announce_(std::move(announce))
{
}

void TransferReporter::add(const QString& key, AnyTransfer transfer)
{
    // The type is read before the transfer is moved into the map, because the moved-from argument
    // can no longer be relied on for the announcement.
    const FileTransferType type = transferType(transfer);
    map_.put(key, std::move(transfer));
    announce_(TransferChange::added(type));
}

void TransferReporter::report(const QString& key, const TransferEvent& event, const UploadedObject& uploaded)
{
    switch (event.code) {
    case TransferEventCode::progress: {
        AnyTransfer* transfer = map_.find(key);
        if (!transfer || !event.percentage)
            return;
        if (const std::optional<qint64> size = transferSize(*transfer))
            showProgress(key, TransferProgress::init(*size, event.percentage));
        return;
    }
    case TransferEventCode::done:
        complete(key, uploaded);
        return;
    case TransferEventCode::failed:
        fail(key, event.error);
        return;
    }
}

TransferEventCallback TransferReporter::eventsOf(const QString& key, const UploadedObject& uploaded)
{
    // The callback copies key and uploaded but holds this as a bare pointer, so the caller's
    // strings may go away while the reporter must outlive each request that keeps the callback.
    return [this, key, uploaded](const TransferEvent& event) { report(key, event, uploaded); };
}

void TransferReporter::showProgress(const QString& key, const TransferProgress& progress)
{
    AnyTransfer* transfer = map_.find(key);
    if (!transfer)
        return;
    const QDateTime now = Clock::now();
    // A refused progress leaves the entry untouched, status included, so a waiting transfer turns
    // to inProgress only with its first admitted progress.
    if (!throttle_.admits(progress, now))
        return;
    Transfer& base = transferBase(*transfer);
    base.progress = progress;
    base.status = TransferQueueStatus::inProgress;
    throttle_.recordShown(progress, now);
    announce_(TransferChange::progressed(transferType(*transfer)));
}

void TransferReporter::keepWorkerProgress(const QString& key, int percentage, qint64 bytesLeft)
{
    AnyTransfer* found = map_.find(key);
    if (!found)
        return;
    Transfer& transfer = transferBase(*found);
    // Starting from an empty TransferProgress drops the fields left by an earlier report; only the
    // percentage and the bytes left are then known.
    transfer.progress = TransferProgress();
    transfer.progress.percentage = percentage;
    transfer.progress.bytesLeft = bytesLeft;
    transfer.status = TransferQueueStatus::inProgress;
    const QDateTime now = Clock::now();
    // The entry is already updated here, so a refusal by the throttle skips only the announcement.
    if (!throttle_.admits(transfer.progress, now))
        return;
    throttle_.recordShown(transfer.progress, now);
    announce_(TransferChange::progressed(transferType(*found)));
}

void TransferReporter::complete(const QString& key, const UploadedObject& uploaded)
{
    AnyTransfer* transfer = map_.find(key);
    if (!transfer || transferBase(*transfer).status == TransferQueueStatus::completed)
        return;
    // The status is set before finished copies the transfer into the change, so the copy already
    // reads completed. The same status makes a second done event return above without another
    // announcement.
    transferBase(*transfer).status = TransferQueueStatus::completed;
    announce_(TransferChange::finished(*transfer, uploaded));
}

void TransferReporter::fail(const QString& key, const std::optional<AppError>& error)
{
    AnyTransfer* transfer = map_.find(key);
    if (!transfer)
        return;
    const bool download = std::holds_alternative<DownloadTransfer>(*transfer);
    // Past this check a download is sure to have an error, which is what allows error->status to
    // be read below. An upload without an error goes on with an empty AppError, and the test of
    // download first keeps its missing error from being read.
    if (download && !error)
        return;
    Transfer& base = transferBase(*transfer);
    base.status = TransferQueueStatus::error;
    base.backendError = error.value_or(AppError());
    announce_(TransferChange::failed(transferType(*transfer), download && error->status == 403));
}

} // namespace tessary
