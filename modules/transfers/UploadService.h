#pragma once

#include "storage/ObjectUpload.h"
#include "storage/S3Transport.h"
#include "transfers/TransferRecords.h"
#include "transfers/UploadSetup.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tessary {

// The platform cannot reach local files (the web): "Web platform is not supported".
class UploadPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sends the files of folder sync and the media backup to the bucket of their set-up, one upload
// per call on the UI loop.
class UploadService {
public:
    // Uploads the file as the set-up says (made for the file's destination) and completes with
    // what the server stored. A platform without local files is thrown. Failures of the upload (a
    // key that cannot be presigned among them) are not: they reach onEvent as a failed event with
    // the upload error text and the call completes with none. The set-up's cancel token aborts the single PUT and the multipart
    // requests alike, so a cancelled multipart upload is aborted on the server too.
    QCoro::Task<std::optional<UploadResult>> upload(LocalFileRef fileRef, UploadSetup setup, TransferEventCallback onEvent);

    // The upload half of TransferManager::cancelTransfer: fires the transfer's cancel token (direct
    // and streamed uploads) and sends a worker task "cancel". The transfer then ends in error with
    // "Upload cancelled" when its request fails.
    QCoro::Task<> cancelUpload(UploadTransfer transfer);
};

} // namespace tessary
