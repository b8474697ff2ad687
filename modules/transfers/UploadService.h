#pragma once

#include "storage/S3Transport.h"
#include "transfers/TransferRecords.h"
#include "transfers/UploadSetup.h"

#include <QDateTime>
#include <QString>
#include <QCoro/QCoroTask>
#include <memory>
#include <stdexcept>

namespace tessary {

class SyncUploadRecorder;

// The platform cannot reach local files (the web): "Web platform is not supported".
class UploadPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sends the files of folder sync and the media backup to the bucket of their set-up, one upload
// per call on the UI loop, and hands what a sync upload stored to folder sync's recorder.
class UploadService {
public:
    explicit UploadService(SyncUploadRecorder& syncRecorder) : syncRecorder_(syncRecorder) {}

    // Uploads the file as the set-up says (made for the file's destination); then, forSync, records
    // the sync row under its plain path (the destination is a plain folder). A platform without local files is
    // thrown. Failures of the upload (a key that cannot be presigned among them) and of the record
    // are not: they reach onEvent as a failed event with the upload error text and the call
    // completes normally. The set-up's cancel token aborts the single PUT and the multipart
    // requests alike, so a cancelled multipart upload is aborted on the server too.
    QCoro::Task<> upload(LocalFileRef fileRef, UploadSetup setup, TransferEventCallback onEvent, bool forSync);

    // The upload half of TransferManager::cancelTransfer: fires the transfer's cancel token (direct
    // and streamed uploads) and sends a worker task "cancel". The transfer then ends in error with
    // "Upload cancelled" when its request fails.
    QCoro::Task<> cancelUpload(UploadTransfer transfer);

private:
    SyncUploadRecorder& syncRecorder_;
};

} // namespace tessary
