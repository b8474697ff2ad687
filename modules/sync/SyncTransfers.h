#pragma once

#include "storage/StorageProfile.h"
#include "transfers/RemoteEntry.h"
#include "transfers/TransferRecords.h"

#include <QDateTime>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

class TransferManager;

// A file or folder a sync transfer put in place, with what its row needs.
struct TransferredFile {
    QString fingerprint; // its transfer's key in the transfer manager; "" for a folder
    QString localPath;
    QDateTime localModified; // an upload: of the content that was sent; a download: of the file written
    std::optional<QString> eTag; // without quotes
    std::optional<QDateTime> serverModified; // a download's reply time, whole seconds
};

// The sync's way into the transfer manager: one download or upload at a time, with the run's
// profile, shown in the transfers screen as sync transfers. A transfer that fails ends in error
// there and is reported here as none; it never fails the call.
class SyncTransfers {
public:
    explicit SyncTransfers(TransferManager& manager) : manager_(manager) {}

    // Into localPath (a folder entry makes the folder), replacing a file only while it is as it
    // was when the download started. Some when the file or folder is in place.
    QCoro::Task<std::optional<TransferredFile>> download(RemoteEntry entry, QString localPath, StorageProfile profile);
    // Some when the object was stored.
    QCoro::Task<std::optional<TransferredFile>> upload(LocalFileRef file, StorageProfile profile);
    // Ends the transfer of a file that went across in error, with that text: its row could not
    // be written, so for the sync it did not happen.
    void fail(const TransferredFile& file, const QString& text);

private:
    bool completed(const QString& fingerprint) const;

    TransferManager& manager_;
};

} // namespace tessary
