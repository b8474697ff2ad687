#pragma once

#include "transfers/TransferMap.h"
#include "transfers/TransferRecords.h"

#include <QList>
#include <QString>
#include <optional>

namespace tessary {

// The one system notification that sums up every transfer of one kind (shown on Android only).
struct TransferNotification {
    // The kind's fixed id; none for the sync kinds, which get a random id at every show.
    std::optional<int> id;
    QString title;
    std::optional<QString> body;
    std::optional<int> progress; // 0 to 100; none for no progress bar
    QString payload;             // {"notifId":"L01"}: a tap opens the transfers screen

    bool operator==(const TransferNotification&) const = default;
};

// The fixed notification id of a kind; none for sync_upload and sync_download.
std::optional<int> transferNotificationId(FileTransferType type);

// What the notification of the kind shows, from the transfers of that kind in the map and the
// waiting uploads of that kind; none when the map holds no transfer of the kind (its notification
// is then cancelled, so waiting uploads alone show nothing).
std::optional<TransferNotification> buildTransferNotification(FileTransferType type, const TransferMap& transfers,
                                                              const QList<UploadTransfer>& waitingQueue);

} // namespace tessary
