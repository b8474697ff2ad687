/*
 * Sums up the transfers of one kind as a single notification and sends it to the platform service.
 * buildTransferNotification reads the map and the waiting uploads without changing either, and
 * picks the text and progress from their statuses. TransferManager::updateNotification feeds it
 * the manager's current map and queue, then shows the result, or cancels the kind's fixed id when
 * there is nothing to sum up. Service calls are not waited for; logFailure runs them and logs a
 * standard exception.
 */
#include "transfers/TransferNotification.h"

#include "core/ByteSize.h"
#include "core/NotificationRouting.h"
#include "core/NotificationService.h"
#include "core/Translate.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "transfers/TransferManager.h"

#include <algorithm>

namespace tessary {

namespace {

struct KindWords {
    QString running;
    QString done;
    QString verb; // after "Could not "
};

// The sync kinds share the words of offline: they leave the switch and reach the last return, so
// every kind gets a title.
KindWords kindWords(FileTransferType type)
{
    switch (type) {
    case FileTransferType::download:
        return {QStringLiteral("Downloading"), QStringLiteral("Downloaded"), QStringLiteral("download")};
    case FileTransferType::upload:
        return {QStringLiteral("Uploading"), QStringLiteral("Uploaded"), QStringLiteral("upload")};
    case FileTransferType::backup:
        return {QStringLiteral("Backing up"), QStringLiteral("Backed up"), QStringLiteral("backup")};
    case FileTransferType::offline:
    case FileTransferType::sync_upload:
    case FileTransferType::sync_download:
        break;
    }
    return {QStringLiteral("Offlining"), QStringLiteral("Offlined"), QStringLiteral("offline")};
}

// What the summary needs of one transfer.
struct Counted {
    QString name;
    TransferQueueStatus status;
    TransferProgress progress;
};

// "<word> "<name>"" for one transfer, "<word> <n> files" otherwise.
QString titleFor(const QString& word, const QList<Counted>& counted)
{
    // The whole phrase with its placeholder is the translation key, such as "Uploading :count
    // files", so a changed word here needs a matching translation entry.
    if (counted.size() == 1)
        return translate(word + QStringLiteral(" \":name\""), {{QStringLiteral("name"), counted.first().name}});
    return translate(word + QStringLiteral(" :count files"),
                     {{QStringLiteral("count"), QString::number(counted.size())}});
}

bool anyWithStatus(const QList<Counted>& transfers, TransferQueueStatus status)
{
    return std::any_of(transfers.begin(), transfers.end(),
                       [status](const Counted& transfer) { return transfer.status == status; });
}

// Fire and forget, but a failure of the platform service is logged rather than lost.
QCoro::Task<> logFailure(QCoro::Task<> task)
{
    // The task was taken by value, so the coroutine itself holds it across the await and the
    // caller may drop the returned task.
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Could not update the transfer notification"),
                                 QString::fromUtf8(error.what()));
    }
}

} // namespace

std::optional<int> transferNotificationId(FileTransferType type)
{
    // The ids are constant and differ per kind, so a later update or cancel reaches the
    // notification shown before, and an upload never replaces a download.
    switch (type) {
    case FileTransferType::download:
        return 59658458;
    case FileTransferType::upload:
        return 19648471;
    case FileTransferType::backup:
        return 19648571;
    case FileTransferType::offline:
        return 193148874;
    case FileTransferType::sync_upload:
    case FileTransferType::sync_download:
        break;
    }
    return std::nullopt;
}

std::optional<TransferNotification> buildTransferNotification(FileTransferType type, const TransferMap& transfers,
                                                              const QList<UploadTransfer>& waitingQueue)
{
    // The first list takes each transfer of the kind in the map, the second those not yet
    // completed. An empty first list means no notification; an empty second one means the work is
    // done.
    QList<Counted> all;
    QList<Counted> active;
    for (const QString& key : transfers.keys()) {
        // Dereferenced without a check because the map keeps its key list and its values in step,
        // so a listed key has a value.
        const AnyTransfer& transfer = *transfers.find(key);
        if (transferType(transfer) != type)
            continue;
        const Transfer& base = transferBase(transfer);
        all.append({transferName(transfer), base.status, base.progress});
        if (base.status != TransferQueueStatus::completed)
            active.append(all.last());
    }
    if (all.isEmpty())
        return std::nullopt;
    // Waiting uploads join the active list alone. If the map holds two completed uploads and one
    // more waits, the title is about the one still to run, not about "Uploaded".
    for (const UploadTransfer& waiting : waitingQueue) {
        if (waiting.type == type)
            active.append({waiting.fileUpload.name, waiting.status, waiting.progress});
    }

    const KindWords words = kindWords(type);
    TransferNotification notification{.id = transferNotificationId(type),
                                      .title = {},
                                      .body = std::nullopt,
                                      .progress = std::nullopt,
                                      .payload = notificationPayload(QString::fromLatin1(transferNotificationKind))};
    // The order of the cases decides mixed states: one stopped transfer makes the summary "Paused"
    // even if others failed, and one failed transfer hides the progress of those still running.
    // The title then counts the whole active list, not just the stopped or failed ones.
    if (active.isEmpty()) {
        notification.title = titleFor(words.done, all);
    } else if (anyWithStatus(active, TransferQueueStatus::stopped)) {
        notification.title = titleFor(words.running, active);
        notification.body = QStringLiteral("Paused");
        notification.progress = 0;
    } else if (anyWithStatus(active, TransferQueueStatus::error)) {
        notification.title = titleFor(QStringLiteral("Could not ") + words.verb, active);
    } else {
        qint64 bytesLeft = 0;
        qint64 percentages = 0;
        for (const Counted& transfer : active) {
            bytesLeft += transfer.progress.bytesLeft;
            percentages += transfer.progress.percentage;
        }
        notification.title = titleFor(words.running, active);
        notification.body = formatByteSize(bytesLeft);
        // The plain mean of the active percentages, not weighted by size, with the fraction
        // dropped: 50 and 25 give 75 / 2 = 37. Completed transfers are not part of it, so the
        // value can fall when one finishes. The list is not empty here, so the division is
        // defined.
        notification.progress = static_cast<int>(percentages / active.size());
    }
    return notification;
}

void TransferManager::updateNotification(FileTransferType type)
{
    if (!Platform::hasTransferNotifications())
        return;
    const std::optional<TransferNotification> notification = buildTransferNotification(type, transfers_, waitingQueue_);
    if (!notification) {
        // A sync kind has no fixed id, hence nothing that could be cancelled.
        if (const std::optional<int> id = transferNotificationId(type))
            logFailure(notifications_.cancel(*id));
        return;
    }
    logFailure(notifications_.show(notification->title, notification->id, notification->payload, notification->body,
                                   notification->progress));
}

} // namespace tessary
