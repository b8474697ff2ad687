#include "sync/SyncStateRecorder.h"

#include "core/Utilities.h"
#include "platform/Logger.h"
#include "storage/RemotePath.h"
#include "storage/S3ClientFactory.h"
#include "storage/S3Listings.h"
#include "sync/SyncStateRepository.h"

namespace tessary {

namespace {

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

QCoro::Task<> SyncStateRecorder::recordUpload(SyncUpload upload)
{
    const StorageProfile& profile = upload.profile;
    SyncStateEntry row;
    row.remoteId = upload.plainKey;
    row.localPath = upload.localPath;
    row.isFolder = upload.plainKey.endsWith(u'/');
    if (upload.localModified.isValid())
        row.localFsModified = upload.localModified;
    row.remoteETag = upload.eTag;
    co_await repository_.insert(profile, row);

    const QString prefix = encryptRemotePath(upload.plainKey, profile);
    // The prefix also lists keys that merely start with the uploaded one; the ETag picks the
    // uploaded object (or one with identical content).
    QCORO_FOREACH(const ListObjectsResult& page, listAllObjects(createS3Client(profile), profile.bucketName, prefix)) {
        for (const Object& object : page.objects) {
            if (object.eTag && trimCharacters(*object.eTag, QStringLiteral("\"")) == upload.eTag)
                logFailure(repository_.setRemoteServerModified(profile, upload.plainKey, upload.localPath,
                                                               object.lastModified),
                           "Could not record the server time of " + upload.plainKey);
        }
    }
}

} // namespace tessary
