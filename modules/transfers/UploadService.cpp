#include "transfers/UploadService.h"

#include "core/AppGlobals.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "storage/ObjectUpload.h"
#include "storage/PresignObjectUrl.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"
#include "storage/S3ClientFactory.h"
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

StorageProfile profileFor(const std::optional<StorageProfile>& given, const ProfileSession& session)
{
    const std::optional<StorageProfile>& profile = given ? given : session.activeProfile();
    if (!profile)
        throw NoActiveProfileError();
    return *profile;
}

} // namespace

QCoro::Task<> UploadService::upload(LocalFileRef fileRef, std::optional<StorageProfile> givenProfile,
                                    TransferEventCallback onEvent, std::shared_ptr<S3CancelToken> cancelToken,
                                    bool forSync)
{
    const StorageProfile profile = profileFor(givenProfile, session_);
    const QString plainKey = fileRef.parentId.value_or(QString()) + fileRef.name;
    const QString objectKey = encryptRemotePath(plainKey, profile);
    const QByteArray url = presignObjectUrl(objectKey, appVersion(), true, profile.encryptionKey, profile);
    requireLocalFilePlatform();
    const QString localPath = fileRef.path.value_or(QString());
    // Read before the upload: the row must hold the time of the content that was sent.
    const QDateTime localModified = QFileInfo(localPath).lastModified();

    std::exception_ptr failure;
    try {
        ObjectUploadOptions options;
        options.file = fileRef.path;
        options.presignedUrl = url;
        options.onEvent = onEvent;
        options.putCancelToken = cancelToken;
        options.s3CancelToken = cancelToken;
        options.profile = profile;
        options.objectKey = objectKey;
        options.encryptionKey = profile.encryptionKey;
        const UploadResult result = co_await uploadObject(std::move(options));
        if (forSync) {
            // Named, not a temporary inside the co_await: g++ 12 destroys such a temporary twice.
            SyncUpload uploaded{plainKey, localPath, localModified, result.eTag, profile};
            co_await syncRecorder_.recordUpload(std::move(uploaded));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        onEvent(TransferEventCode::failed, std::nullopt, uploadFailureError(failure, localPath));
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
