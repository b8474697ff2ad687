#pragma once

#include "storage/S3Transport.h"
#include "transfers/DownloadObject.h"
#include "transfers/RemoteEntry.h"
#include "transfers/TransferRecords.h"

#include <QDateTime>
#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace tessary {

class ProfileSession;

// Fetches (and decrypts) objects of the active profile's bucket into local files.
class DownloadService {
public:
    explicit DownloadService(ProfileSession& session) : session_(session) {}

    // A finished sync download, for folder sync to record as the state both sides agree on.
    struct SyncDownload {
        QString entryId; // the object key as stored (encrypted when the profile encrypts names)
        QString localPath;
        QDateTime localModified;
        DownloadResult result;
        StorageProfile profile; // the one the download ran with
    };
    using SyncDownloadRecorder = std::function<QCoro::Task<>(SyncDownload)>;
    // Set by the start-up wiring to folder sync's recordSyncDownload; unset, nothing is recorded.
    void setSyncDownloadRecorder(SyncDownloadRecorder recorder) { syncDownloadRecorder_ = std::move(recorder); }

    // Downloads the entry (its fullUrl, else a presigned GET of its key) with the given profile (none:
    // the active one) into file, through a temporary file beside it created with `access`
    // (downloadObject); a sync download replaces the file only while its modification time is
    // still the one it had when the download started. A failure does not fail the call: it is
    // logged and reported as event 4 with fingerprint and mapDownloadError's AppError. After a
    // successful sync download the result goes to the sync download recorder (a failure there is
    // logged; the file is complete).
    QCoro::Task<> download(RemoteEntry entry, std::optional<StorageProfile> profile, QString file,
                           DownloadedFileAccess access, DownloadEventCallback onEvent,
                           std::shared_ptr<S3CancelToken> cancelToken, QString fingerprint, bool forSync);

    // The download half of TransferManager::cancelTransfer: fires the transfer's cancel token, so
    // its request fails and the transfer ends in error with "Download cancelled".
    void cancelDownload(const DownloadTransfer& transfer)
    {
        if (transfer.cancelToken)
            transfer.cancelToken->cancel();
    }

private:
    QCoro::Task<> recordSyncDownload(SyncDownload download);

    ProfileSession& session_;
    SyncDownloadRecorder syncDownloadRecorder_;
};

} // namespace tessary
