#pragma once

#include "storage/StorageProfile.h"
#include "transfers/RemoteEntry.h"
#include "transfers/TransferRecords.h"

#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

class TransferManager;

// The sync's way into the transfer manager: one download or upload at a time, with the run's
// profile, shown in the transfers screen as sync transfers whose rows the sync recorder writes.
// A transfer that fails ends in error there and is reported here as not done; it never fails the
// call.
class SyncTransfers {
public:
    explicit SyncTransfers(TransferManager& manager) : manager_(manager) {}

    // Into localPath (a folder entry makes the folder), replacing a file only while it is as it
    // was when the download started. True when the file or folder is in place.
    QCoro::Task<bool> download(RemoteEntry entry, QString localPath, StorageProfile profile);
    // True when the object was stored and its row written.
    QCoro::Task<bool> upload(LocalFileRef file, StorageProfile profile);

private:
    bool completed(const QString& fingerprint) const;

    TransferManager& manager_;
};

} // namespace tessary
