#include "transfers/FileUploadTask.h"

#include "platform/Logger.h"
#include "transfers/StoredUploadCheck.h"
#include "transfers/UploadErrorText.h"
#include "transfers/UploadSetup.h"

namespace tessary {

FileUploadTask::FileUploadTask(UploadTransfer copy, QString key, std::shared_ptr<UploadTaskChannel> channel)
    : copy_(std::move(copy)), key_(std::move(key)), channel_(std::move(channel))
{
    if (!copy_.profile)
        throw std::invalid_argument("An upload task needs the profile it uploads for");
}

// The stored object as the upload would write it, or none; a failed look (a key that may write
// but not read, a server that is away) only means the upload is sent, and reports for itself.
QCoro::Task<std::optional<UploadResult>> FileUploadTask::findStoredQuietly(const UploadSetup& setup, QString localFile)
{
    try {
        co_return co_await findStoredUpload(setup.profile(), setup.objectKey(), std::move(localFile), copy_.appVersion);
    } catch (const std::exception& error) {
        instanceLogger().info(QStringLiteral("Could not look for the stored object of an interrupted upload: ")
                              + QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<UploadResult>> FileUploadTask::run()
{
    std::optional<UploadResult> result;
    try {
        result = co_await upload();
    } catch (...) {
        onUploadEvent(TransferEvent::failed(uploadFailureError(std::current_exception(), copy_.fileUpload.name)));
    }
    // The token belongs to this worker thread: it ends here, not wherever the task is freed.
    cancelToken_.reset();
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
    const UploadSetup setup = UploadSetup::forFile(ref.destination, ref.name, profile, copy_.appVersion);
    cancelToken_ = setup.cancelToken();
    if (copy_.mayBeStored) {
        if (std::optional<UploadResult> stored = co_await findStoredQuietly(setup, *ref.path)) {
            onUploadEvent(TransferEvent::done());
            co_return *stored;
        }
    }
    ObjectUploadOptions options = setup.options([this](const TransferEvent& event) { onUploadEvent(event); });
    options.file = *ref.path;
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
    if (received != UploadTaskChannel::cancelText || !cancelToken_)
        return; // the one message a worker acts on; others are dropped
    cancelToken_->cancel();
}

} // namespace tessary
