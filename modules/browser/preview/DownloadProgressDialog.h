#pragma once

#include "browser/preview/DownloadProgress.h"
#include "storage/StorageProfile.h"
#include "transfers/DownloadObject.h"
#include "transfers/RemoteEntry.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace tessary {

class FeatureUsageReporter;
class ProgressDialogGuard;
class S3CancelToken;

// The blocking progress dialog of a download for a preview, for the life of the object: dismissible,
// holding the download progress card of the entry with its own cancel token. The user's dismissal
// (or the card's close button) fires the token; the end of the download (this object's
// destruction) closes the dialog after the next frame when it still shows.
class DownloadProgressDialog {
public:
    // An object rclone wrote itself is reported to `reporter` (downloadObject).
    DownloadProgressDialog(const RemoteEntry& entry, std::function<FeatureUsageReporter&()> reporter);
    ~DownloadProgressDialog();
    DownloadProgressDialog(const DownloadProgressDialog&) = delete;
    DownloadProgressDialog& operator=(const DownloadProgressDialog&) = delete;

    const std::shared_ptr<S3CancelToken>& cancelToken() const { return cancelToken_; }
    // The bytes received so far.
    void setLoaded(qint64 bytes);
    // Our own token fired: the download ends as a cancellation (a Qt time-out ends a reply with
    // the same code as an abort, so the error alone cannot tell).
    bool cancelled() const;
    // The dialog still shows.
    bool running() const { return *running_; }
    // Downloads the object at url into file or bytes (downloadObject) with this dialog's progress
    // and token: true when it finished; false when the user cancelled it (said nowhere) or it
    // ended with an AppError (a snackbar asks to try again). Any other failure is thrown; the
    // dialog closes with this object either way.
    QCoro::Task<bool> download(std::optional<QString> file, QByteArray* bytes, QByteArray url, StorageProfile profile,
                               DownloadedFileAccess access);

private:
    std::shared_ptr<S3CancelToken> cancelToken_;
    std::unique_ptr<DownloadProgress> progress_;
    std::shared_ptr<ProgressDialogGuard> dialog_;
    std::shared_ptr<bool> running_ = std::make_shared<bool>(true);
    std::function<FeatureUsageReporter&()> reporter_;
};

} // namespace tessary
