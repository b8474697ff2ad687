#pragma once

#include "storage/S3Transport.h"
#include "transfers/DownloadObject.h"
#include "transfers/RemoteEntry.h"
#include "transfers/TransferRecords.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace tessary {

class FeatureUsageReporter;
class ProfileSession;

// What a download does to its local path.
enum class DownloadTarget {
    // Writes the file there, replacing whatever is there.
    replace,
    // Mirrors the entry at the path: a folder entry (its filePath ends with "/") makes the folder,
    // and a file replaces the target only while it is as it was when the download started (an
    // edit made meanwhile wins).
    mirror,
};

// Fetches (and decrypts) objects of the active profile's bucket into local files.
class DownloadService {
public:
    // The reporter hears of the objects rclone wrote itself; without one they go to the app's
    // reporter (downloadObject).
    explicit DownloadService(ProfileSession& session, std::function<FeatureUsageReporter&()> reporter = {})
        : session_(session), reporter_(std::move(reporter))
    {
    }

    // Downloads the entry (its fullUrl, else a presigned GET of its key) with the given profile (none:
    // the active one) into file, through a temporary file beside it created with `access`
    // (downloadObject); a mirror download replaces the file only while its modification time is
    // still the one it had when the download started. Completes with the reply's ETag and time. A
    // failure does not fail the call: it is logged and reported as a failed event with fingerprint
    // and mapDownloadError's AppError, and the call completes with none.
    QCoro::Task<std::optional<DownloadResult>> download(RemoteEntry entry, std::optional<StorageProfile> profile,
                                                        QString file, DownloadedFileAccess access,
                                                        TransferEventCallback onEvent,
                                                        std::shared_ptr<S3CancelToken> cancelToken, QString fingerprint,
                                                        DownloadTarget target);

    // The download half of TransferManager::cancelTransfer: fires the transfer's cancel token, so
    // its request fails and the transfer ends in error with "Download cancelled".
    void cancelDownload(const DownloadTransfer& transfer)
    {
        if (transfer.cancelToken)
            transfer.cancelToken->cancel();
    }

    // What this service's downloads report to, for the downloads the manager runs itself (ZIP).
    const std::function<FeatureUsageReporter&()>& usageReporter() const { return reporter_; }

private:
    ProfileSession& session_;
    std::function<FeatureUsageReporter&()> reporter_;
};

} // namespace tessary
