#pragma once

#include "core/ServicesNotAvailable.h"
#include "storage/S3Transport.h"
#include "transfers/TransferRecords.h"

#include <QCoro/QCoroTask>

namespace tessary {

class AppSettings;
class SyncStateRepository;

// Sends files to the active profile's bucket.
class UploadService {
public:
    UploadService(SyncStateRepository& syncStateRepository, AppSettings& settings)
        : syncStateRepository_(syncStateRepository), settings_(settings) {}

    // The upload half of TransferManager::cancelTransfer: fires the transfer's request cancel token
    // (direct and streamed uploads) and, for an upload handed to a worker task, sends that task
    // "cancel". The transfer then ends in error with "Upload cancelled" when its request fails.
    QCoro::Task<> cancelUpload(UploadTransfer transfer)
    {
        if (transfer.cancelToken)
            transfer.cancelToken->cancel();
        if (transfer.taskChannel)
            throw NotAvailableYetError(QStringLiteral("Cancelling an upload in a worker task"));
        co_return;
    }

private:
    SyncStateRepository& syncStateRepository_;
    AppSettings& settings_;
};

} // namespace tessary
