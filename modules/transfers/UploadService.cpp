#include "transfers/UploadService.h"

#include "core/AppSettings.h"
#include "core/Utilities.h"
#include "crypto/RemotePath.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "storage/ObjectUpload.h"
#include "storage/PresignObjectUrl.h"
#include "storage/S3ClientFactory.h"
#include "storage/S3Listings.h"
#include "sync/SyncStateRepository.h"
#include "transfers/UploadErrorText.h"
#include "transfers/UploadTaskChannel.h"

#include <QFileInfo>

namespace tessary {

namespace {

void requireLocalFilePlatform()
{
    if (Platform::isMobile() || isDesktopPlatform())
        return;
    if (Platform::isWeb())
        throw UploadPlatformError("Web platform is not supported");
    throw UploadPlatformError("Unsupported platform");
}

StorageProfile activeProfileOf(const AppSettings& settings)
{
    const std::optional<StorageProfile>& profile = settings.activeProfile();
    if (!profile)
        throw NoActiveProfileError();
    return *profile;
}

// Started, not awaited: the row is already written, a missing server time costs the next sync a
// comparison only.
QCoro::Task<> logFailure(QCoro::Task<int> task, QString what)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        instanceLogger().warning(what, QString::fromUtf8(error.what()));
    }
}

} // namespace

QCoro::Task<> UploadService::upload(LocalFileRef fileRef, TransferEventCallback onEvent,
                                    std::shared_ptr<S3CancelToken> cancelToken, bool forSync)
{
    const StorageProfile profile = activeProfileOf(settings_);
    const QString plainKey = fileRef.parentId.value_or(QString()) + fileRef.name;
    const QString objectKey = encryptRemotePath(plainKey, profile);
    const QByteArray url = presignObjectUrl(objectKey, std::nullopt, true, profile.encryptionKey, profile);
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
        if (forSync)
            co_await recordSyncUpload(plainKey, localPath, localModified, result.eTag);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        onEvent(TransferEventCode::failed, std::nullopt, uploadFailureError(failure, localPath));
}

QCoro::Task<> UploadService::recordSyncUpload(QString plainKey, QString localPath, QDateTime localModified,
                                              QString etag)
{
    SyncStateEntry row;
    row.remoteId = plainKey;
    row.localPath = localPath;
    row.isFolder = plainKey.endsWith(u'/');
    if (localModified.isValid())
        row.localFsModified = localModified.toUTC().toString(Qt::ISODateWithMs);
    row.remoteETag = etag;
    co_await syncStateRepository_.insert(row);

    const StorageProfile profile = activeProfileOf(settings_);
    const QString prefix = encryptRemotePath(plainKey, profile);
    // The prefix also lists keys that merely start with the uploaded one; the ETag picks the
    // uploaded object (or one with identical content).
    QCORO_FOREACH(const ListObjectsResult& page, listAllObjects(createS3Client(profile), profile.bucketName, prefix)) {
        for (const Object& object : page.objects) {
            if (object.eTag && trimCharacters(*object.eTag, QStringLiteral("\"")) == etag)
                logFailure(syncStateRepository_.setRemoteServerModified(plainKey, object.lastModified),
                           "Could not record the server time of " + plainKey);
        }
    }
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
