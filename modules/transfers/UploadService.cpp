/*
 * Runs one upload from a prepared set-up and turns its failure into a failed event plus an empty
 * result; cancelling goes through objects shared with the running upload.
 */
#include "transfers/UploadService.h"

#include "platform/Platform.h"
#include "transfers/UploadErrorText.h"
#include "transfers/UploadTaskChannel.h"

namespace tessary {

namespace {

void requireLocalFilePlatform()
{
    if (!Platform::supportsLocalFiles())
        throw UploadPlatformError("Web platform is not supported");
}

} // namespace

QCoro::Task<std::optional<UploadResult>> UploadService::upload(LocalFileRef fileRef, UploadSetup setup,
                                                               TransferEventCallback onEvent)
{
    ObjectUploadOptions options = setup.options(onEvent);
    options.file = fileRef.path;
    // Stands outside the try, so its exception reaches the awaiting caller and no failed event is
    // sent.
    requireLocalFilePlatform();
    std::exception_ptr failure;
    try {
        co_return co_await uploadObject(std::move(options));
    } catch (...) {
        failure = std::current_exception();
    }
    onEvent(TransferEvent::failed(uploadFailureError(failure, fileRef.path.value_or(QString()))));
    co_return std::nullopt;
}

QCoro::Task<> UploadService::cancelUpload(UploadTransfer transfer)
{
    // Either pointer may be null. Both routes are tried, and nothing here waits for the upload to
    // end.
    if (transfer.cancelToken)
        transfer.cancelToken->cancel();
    if (transfer.taskChannel)
        transfer.taskChannel->send(UploadTaskChannel::cancelText);
    co_return;
}

} // namespace tessary
