#include "transfers/UploadService.h"

#include "platform/Logger.h"
#include "platform/Platform.h"
#include "storage/ObjectUpload.h"
#include "transfers/SyncUploadRecorder.h"
#include "transfers/UploadErrorText.h"
#include "transfers/UploadTaskChannel.h"

#include <QFileInfo>

namespace tessary {

namespace {

void requireLocalFilePlatform()
{
    if (!Platform::supportsLocalFiles())
        throw UploadPlatformError("Web platform is not supported");
}

} // namespace

QCoro::Task<> UploadService::upload(LocalFileRef fileRef, UploadSetup setup, TransferEventCallback onEvent,
                                    bool forSync)
{
    ObjectUploadOptions options = setup.options(onEvent);
    options.file = fileRef.path;
    requireLocalFilePlatform();
    const QString localPath = fileRef.path.value_or(QString());
    // Read before the upload: the row must hold the time of the content that was sent.
    const QDateTime localModified = QFileInfo(localPath).lastModified();

    std::exception_ptr failure;
    try {
        const UploadResult result = co_await uploadObject(std::move(options));
        if (forSync) {
            // Named, not a temporary inside the co_await: g++ 12 destroys such a temporary twice.
            SyncUpload uploaded{fileRef.destination.plainPath(fileRef.name), localPath, localModified, result.eTag,
                                setup.profile()};
            co_await syncRecorder_.recordUpload(std::move(uploaded));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        onEvent(TransferEvent::failed(uploadFailureError(failure, localPath)));
}

QCoro::Task<> UploadService::cancelUpload(UploadTransfer transfer)
{
    if (transfer.cancelToken)
        transfer.cancelToken->cancel();
    if (transfer.taskChannel)
        transfer.taskChannel->send(UploadTaskChannel::cancelText);
    co_return;
}

} // namespace tessary
