#pragma once

#include "storage/ObjectUpload.h"
#include "storage/StorageProfile.h"
#include "storage/TransferEvents.h"
#include "transfers/UploadDestination.h"

#include <QString>
#include <memory>

namespace tessary {

// The object key of a file uploaded into a folder named by its object key (the waiting queue's
// folders are already in their stored, encrypted form): only the name is encrypted.
QString objectKeyInFolder(const QString& folderKey, const QString& name, const StorageProfile& profile);

// What every upload prepares before it sends, shared by the worker tasks of the waiting queue,
// the streamed drops and the direct uploads of folder sync and the media backup: the object key,
// the uploader's options (the key, the app version as the value of the app's metadata header,
// which encrypted content carries) and one cancel token for the single PUT and the multipart
// requests alike, so a cancel stops either form. The token belongs to the thread that made the
// set-up.
class UploadSetup {
public:
    // A file of this name to its destination.
    static UploadSetup forFile(const UploadDestination& destination, const QString& name,
                               const StorageProfile& profile, const QString& appVersion);
    // To an object key the caller made.
    static UploadSetup atObjectKey(const QString& objectKey, const StorageProfile& profile, const QString& appVersion);

    const QString& objectKey() const { return objectKey_; }
    const StorageProfile& profile() const { return profile_; }
    const std::shared_ptr<S3CancelToken>& cancelToken() const { return cancelToken_; }

    // The uploader's options; the caller adds the source (a file, or a stream with its name and
    // size).
    ObjectUploadOptions options(TransferEventCallback onEvent) const;

private:
    UploadSetup(QString objectKey, StorageProfile profile, QString appVersion);

    QString objectKey_;
    StorageProfile profile_;
    QString appVersion_;
    std::shared_ptr<S3CancelToken> cancelToken_;
};

} // namespace tessary
