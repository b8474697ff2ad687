/*
 * Gathers what an upload needs before its source is known and copies it into new uploader options
 * on request. The cancel token is made once, in the constructor, so copies of a set-up and the
 * options made from it share that one token.
 */
#include "transfers/UploadSetup.h"

#include "storage/RemotePath.h"

namespace tessary {

QString objectKeyInFolder(const QString& folderKey, const QString& name, const StorageProfile& profile)
{
    // Nothing is put between the two parts, so folderKey must already end with its separator.
    return folderKey + encryptRemotePath(name, profile);
}

UploadSetup::UploadSetup(QString objectKey, StorageProfile profile, QString appVersion)
    : objectKey_(std::move(objectKey)), profile_(std::move(profile)), appVersion_(std::move(appVersion)),
      cancelToken_(std::make_shared<S3CancelToken>())
{
}

UploadSetup UploadSetup::forFile(const UploadDestination& destination, const QString& name,
                                 const StorageProfile& profile, const QString& appVersion)
{
    return UploadSetup(destination.objectKey(name, profile), profile, appVersion);
}

UploadSetup UploadSetup::atObjectKey(const QString& objectKey, const StorageProfile& profile, const QString& appVersion)
{
    return UploadSetup(objectKey, profile, appVersion);
}

ObjectUploadOptions UploadSetup::options(TransferEventCallback onEvent) const
{
    ObjectUploadOptions options;
    options.objectKey = objectKey_;
    options.metadataHeaderValue = appVersion_;
    options.onEvent = std::move(onEvent);
    options.cancelToken = cancelToken_;
    options.profile = profile_;
    return options;
}

} // namespace tessary
