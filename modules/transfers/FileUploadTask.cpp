#include "transfers/FileUploadTask.h"

#include "storage/PresignObjectUrl.h"
#include "storage/RemotePath.h"
#include "transfers/UploadErrorText.h"

namespace tessary {

FileUploadTask::FileUploadTask(UploadTransfer copy, QString key, std::shared_ptr<UploadTaskChannel> channel)
    : copy_(std::move(copy)), key_(std::move(key)), channel_(std::move(channel))
{
    if (!copy_.profile)
        throw std::invalid_argument("An upload task needs the profile it uploads for");
}

QCoro::Task<std::optional<UploadResult>> FileUploadTask::run()
{
    putCancelToken_ = std::make_shared<S3CancelToken>();
    s3CancelToken_ = std::make_shared<S3CancelToken>();
    std::optional<UploadResult> result;
    try {
        result = co_await upload();
    } catch (...) {
        onUploadEvent(TransferEvent::failed(uploadFailureError(std::current_exception(), copy_.fileUpload.name)));
    }
    // The tokens belong to this worker thread: they end here, not wherever the task is freed.
    putCancelToken_.reset();
    s3CancelToken_.reset();
    co_return result;
}

QCoro::Task<UploadResult> FileUploadTask::upload()
{
    LocalFileRef& ref = copy_.fileUpload;
    const StorageProfile& profile = *copy_.profile;
    const std::optional<qint64> size = ref.fileExists() ? ref.size() : std::nullopt;
    if (!ref.path || !size)
        throw UploadSourceMissingError(ref.path.value_or(ref.name));
    size_ = *size;
    // The parent is a folder's object key, already in its stored form: only the name is encrypted.
    const QString objectKey = ref.parentId.value_or(QString()) + encryptRemotePath(ref.name, profile);

    ObjectUploadOptions options;
    options.file = *ref.path;
    options.presignedUrl = presignObjectUrl(objectKey, copy_.appVersion, true, profile.encryptionKey, profile);
    options.metadataHeaderValue = copy_.appVersion;
    options.onEvent = [this](const TransferEvent& event) { onUploadEvent(event); };
    options.putCancelToken = putCancelToken_;
    options.s3CancelToken = s3CancelToken_;
    options.profile = profile;
    options.objectKey = objectKey;
    options.encryptionKey = profile.encryptionKey;
    co_return co_await uploadObject(std::move(options));
}

void FileUploadTask::onUploadEvent(const TransferEvent& event)
{
    TransferProgress progress = TransferProgress::init(size_, event.percentage);
    progress.fingerprint = key_;
    progress.done = event.code == TransferEventCode::done;
    if (event.code == TransferEventCode::failed)
        progress.error = event.error.value_or(initAppError());
    Q_EMIT message(progress);
    readChannel();
}

void FileUploadTask::readChannel()
{
    const std::optional<QString> received = channel_->takeOldest();
    if (received != UploadTaskChannel::cancelText || !putCancelToken_)
        return; // the one message a worker acts on; others are dropped
    putCancelToken_->cancel();
    s3CancelToken_->cancel();
}

} // namespace tessary
