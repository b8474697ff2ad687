#pragma once

#include "storage/S3Transport.h"
#include "transfers/TransferRecords.h"

#include <QDateTime>
#include <QString>
#include <QCoro/QCoroTask>
#include <memory>
#include <stdexcept>

namespace tessary {

class ProfileSession;
class SyncUploadRecorder;

// The platform cannot reach local files (the web): "Web platform is not supported".
class UploadPlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sends the files of folder sync and the media backup to the active profile's bucket, one upload
// per call on the UI loop, and hands what a sync upload stored to folder sync's recorder.
class UploadService {
public:
    UploadService(SyncUploadRecorder& syncRecorder, ProfileSession& session)
        : syncRecorder_(syncRecorder), session_(session) {}

    // Uploads the file to (parentId or "") + name, the plain path, under its object key for the
    // given profile (none: the active one); then, forSync, records the sync row. Failures before the upload starts (no
    // profile, the key, the presigned URL, a platform without local files) are thrown. Failures of
    // the upload and of the record are not: they reach onEvent as event 4 with the upload error
    // text and the call completes normally.
    // cancelToken aborts the single PUT and the multipart requests alike, so a cancelled multipart
    // upload is aborted on the server too.
    QCoro::Task<> upload(LocalFileRef fileRef, std::optional<StorageProfile> profile, TransferEventCallback onEvent,
                         std::shared_ptr<S3CancelToken> cancelToken, bool forSync);

    // The upload half of TransferManager::cancelTransfer: fires the transfer's cancel token (direct
    // and streamed uploads) and sends a worker task "cancel". The transfer then ends in error with
    // "Upload cancelled" when its request fails.
    QCoro::Task<> cancelUpload(UploadTransfer transfer);

private:
    SyncUploadRecorder& syncRecorder_;
    ProfileSession& session_;
};

} // namespace tessary
