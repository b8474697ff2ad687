#pragma once

#include "storage/AppError.h"
#include "storage/StorageProfile.h"
#include "storage/TransferEvents.h"
#include "transfers/RemoteEntry.h"
#include "transfers/UploadDestination.h"

#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <variant>

namespace tessary {

class S3CancelToken;
class UploadTaskChannel; // the message channel of an upload running in a worker (upload runner)

// A stored transfer that cannot be read back: a missing or wrongly typed member, an unknown status.
class TransferRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TransferQueueStatus { waiting, stopped, inProgress, completed, error };

// The stored name ("inProgress") and the text form ("TransferQueueStatus.inProgress").
QString transferQueueStatusName(TransferQueueStatus status);
QString transferQueueStatusText(TransferQueueStatus status);
// Throws TransferRecordError "Invalid TransferQueueStatusValue: " + text ("null" for none).
TransferQueueStatus transferQueueStatusFromName(const std::optional<QString>& name);

enum class FileTransferType { upload, download, sync_upload, sync_download, offline, backup };

QString fileTransferTypeName(FileTransferType type);
// "FileTransferType." + the name.
QString fileTransferTypeText(FileTransferType type);

// The local file an upload reads.
struct LocalFileRef {
    LocalFileRef() = default;
    // Sets the name to the path's last component and computes the fingerprint when the file
    // exists now.
    explicit LocalFileRef(std::optional<QString> path, UploadDestination destination = {});

    std::optional<QString> path; // absent for an upload fed from a byte stream
    UploadDestination destination;
    QString name;
    std::optional<QString> fingerprint;
    std::optional<qint64> cachedSize;

    // cachedSize when known, else the file's length (then remembered), else nothing (no file;
    // nothing on the web either).
    std::optional<qint64> size();
    bool fileExists() const;

    // {"name", "path", "parentId"} (the destination's stored text), absent values as null.
    nlohmann::ordered_json toJson() const;

    bool operator==(const LocalFileRef&) const = default;
};

// Sets ref.fingerprint to the hex SHA-256 of "upload|" + ref.path. ref must have a path.
void computeUploadFingerprint(LocalFileRef& ref);
// Reads "path", "parentId" and, when present, "name"; the fingerprint is computed anew. The stored
// form names no kind of destination: the parent is a plain folder when the transfer's task id is
// the file's path (a direct upload), else a folder key.
LocalFileRef localFileRefFromJson(const nlohmann::ordered_json& json, const QString& taskId);

struct TransferProgress {
    int percentage = 0;
    qint64 bytesLeft = 0;
    // Only in the messages of a worker upload.
    std::optional<QString> fingerprint;
    bool done = false;
    std::optional<AppError> error;

    // bytesLeft = total - floor(percentage / 100 * total), in double precision.
    static TransferProgress init(qint64 total, std::optional<int> percentage = std::nullopt);

    nlohmann::ordered_json toJson() const;

    // Two progress values are the same update when percentage and bytesLeft agree.
    bool operator==(const TransferProgress& other) const
    {
        return percentage == other.percentage && bytesLeft == other.bytesLeft;
    }
};

// What both kinds of transfer carry.
struct Transfer {
    TransferProgress progress;
    TransferQueueStatus status = TransferQueueStatus::waiting;
    std::optional<AppError> backendError;
    QString appVersion; // becomes the x-amz-meta-tessary value of the upload
    // Not stored: the handles of a running transfer.
    std::shared_ptr<S3CancelToken> cancelToken;
    std::optional<StorageProfile> profile;            // set on the copy run by a worker
    std::shared_ptr<UploadTaskChannel> taskChannel;    // set once a worker task runs it
};

struct UploadTransfer : Transfer {
    struct Options {
        std::optional<TransferQueueStatus> status;
        std::shared_ptr<S3CancelToken> cancelToken;
        std::optional<StorageProfile> profile;
        FileTransferType type = FileTransferType::upload;
    };

    UploadTransfer() = default;
    // Progress starts at 0 % of the file's size (0 when unknown); status defaults to waiting.
    UploadTransfer(LocalFileRef fileUpload, QString taskId, QString appVersion, Options options);
    UploadTransfer(LocalFileRef fileUpload, QString taskId, QString appVersion)
        : UploadTransfer(std::move(fileUpload), std::move(taskId), std::move(appVersion), Options{}) {}

    LocalFileRef fileUpload;
    QString taskId;
    FileTransferType type = FileTransferType::upload;
    // Not stored: the app was closed while this upload ran, so its object may be stored already
    // (the map is saved a little after an upload ends). Its retry looks at the object first and
    // sends nothing when it is what this upload writes (StoredUploadCheck.h).
    bool mayBeStored = false;

    // A direct upload of folder sync or the media backup: it goes into a plain folder, so it must
    // never run through the upload queue, whose worker takes folder keys only. Its taskId is the
    // local path, which tells it apart in the stored form (localFileRefFromJson).
    bool isDirectUpload() const { return fileUpload.destination.isPlainFolder(); }
    // A failed upload queued from the browser, which may go back to the queue. Sync and backup
    // uploads are not retried: a direct upload must never reach the queue, whose worker would take
    // its plain parent folder for an object key.
    bool canRetry() const
    {
        return status == TransferQueueStatus::error && type == FileTransferType::upload && !isDirectUpload();
    }

    nlohmann::ordered_json toJson() const;
};

struct DownloadTransfer : Transfer {
    struct Options {
        std::optional<TransferQueueStatus> status;
        std::shared_ptr<S3CancelToken> cancelToken;
        FileTransferType type = FileTransferType::download;
    };

    DownloadTransfer() = default;
    // The entry must have a file_size (TransferRecordError otherwise); status defaults to
    // inProgress.
    DownloadTransfer(RemoteEntry fileEntry, QString fingerprint, QString taskId, Options options);
    DownloadTransfer(RemoteEntry fileEntry, QString fingerprint, QString taskId)
        : DownloadTransfer(std::move(fileEntry), std::move(fingerprint), std::move(taskId), Options{}) {}

    RemoteEntry fileEntry;
    QString fingerprint;
    QString taskId;
    FileTransferType type = FileTransferType::download;
    // Not stored: the file the download writes, which its Retry writes again. Set by downloadFile;
    // for a restored download found again from its fingerprint (TransferManager::setDownloadPlaces),
    // absent when it cannot be (a ZIP member, a download into a sync folder).
    std::optional<QString> localPath;
    // The name of the file written, when a file of the entry's name was there already and a free
    // name beside it was taken ("notes (1).txt"). Stored: the transfers screen shows it.
    std::optional<QString> savedName;

    // A failed download of the user or of the offline store whose file is known: it may run again.
    // Sync downloads are not retried (the pair's next run fetches what it still needs), nor ZIP
    // members (their archive went with the run that collected it).
    bool canRetry() const
    {
        return status == TransferQueueStatus::error && localPath &&
               (type == FileTransferType::download || type == FileTransferType::offline);
    }

    // Written with "type": "download" whatever the kind.
    nlohmann::ordered_json toJson() const;
};

// A value of the transfer map: one of the two records.
using AnyTransfer = std::variant<UploadTransfer, DownloadTransfer>;

Transfer& transferBase(AnyTransfer& transfer);
const Transfer& transferBase(const AnyTransfer& transfer);
QString transferName(const AnyTransfer& transfer);
// An upload's file size, a download's entry file_size.
std::optional<qint64> transferSize(AnyTransfer& transfer);
FileTransferType transferType(const AnyTransfer& transfer);
nlohmann::ordered_json transferToJson(const AnyTransfer& transfer);

// appVersion is the running application's: it is not part of the stored form. Progress and
// backendError are not read back.
UploadTransfer uploadTransferFromJson(const nlohmann::ordered_json& json, const QString& appVersion);
DownloadTransfer downloadTransferFromJson(const nlohmann::ordered_json& json);
// The stored "fileEntry": "id" and "type" required, the rest optional; "is_folder" is not read.
RemoteEntry fileEntryFromJson(const nlohmann::ordered_json& json);

} // namespace tessary
