#include "browser/listing/DriveService.h"

#include "browser/listing/EntryObjects.h"
#include "browser/editing/RelocationClash.h"
#include "core/AppGlobals.h"
#include "crypto/RcloneChunkCipher.h"
#include "platform/Logger.h"
#include "platform/SecureRandom.h"
#include "storage/MultipartUploadStreams.h"
#include "storage/MultipartUploader.h"
#include "storage/ObjectUpload.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"
#include "storage/S3BucketOperations.h"
#include "storage/S3ClientFactory.h"
#include "storage/S3Listings.h"
#include "transfers/EntryPath.h"
#include "transfers/MediaKind.h"

#include <exception>

namespace tessary {

namespace {

const QString nameTaken = QStringLiteral("An item with this name already exists.");
const QString nameTakenAtDestination = QStringLiteral("An item with this name already exists in the destination folder.");
const QString sameDestination = QStringLiteral("\"%1\" and \"%2\" would get the same name in the destination folder.");

// The client refuses only an empty key; with filename encryption an empty name still encrypts to
// a segment of its own, so an empty name or an empty segment ("a//b", "/a") is refused here, in
// every profile, before a key is built.
void requireSegmentedName(const QString& name)
{
    if (name.split(u'/').contains(QString()))
        throw InvalidObjectNameError(name);
}

// Whether anything stands at the key already: the exact key of a file (it lists first under
// itself as prefix), or any object under a folder's key. A trashed key of a versioned bucket
// (a delete marker on top) is not listed, so it does not count.
QCoro::Task<bool> keyTaken(S3Client client, QString bucket, QString key)
{
    const ListObjectsV2Page page = co_await listObjectsV2Query(std::move(client), bucket, key, std::nullopt, QString());
    if (page.contents.isEmpty())
        co_return false;
    co_return key.endsWith(u'/') || page.contents.first().key == key;
}

QCoro::Task<> refuseTakenKey(S3Client client, QString bucket, QString key, QString message)
{
    const bool taken = co_await keyTaken(std::move(client), std::move(bucket), std::move(key));
    if (taken)
        throw EntryExistsError(message);
}

// A new entry for a key that was just written.
RemoteEntry createdEntry(const QString& key, const QString& name, const StorageProfile& profile)
{
    RemoteEntry entry;
    entry.id = key;
    entry.filePath = decryptRemotePath(key, profile);
    entry.type = key.endsWith(u'/') ? QStringLiteral("folder") : entryTypeForPath(name);
    entry.name = name;
    return entry;
}

QString keyInFolder(const QString& plainPath, const std::optional<QString>& folderId, const StorageProfile& profile)
{
    return folderId.value_or(QString()) + encryptRemotePath(plainPath, profile);
}

// Empty content as the content cipher writes it: the header alone, with a fresh nonce.
QCoro::AsyncGenerator<QByteArray> encryptedEmptyContent()
{
    QByteArray header = RcloneChunkCipher::fileMagic().toByteArray();
    header += SecureRandom::bytes(RcloneChunkCipher::nonceSize);
    co_yield header;
}

// The objects of one entry as they stand before anything is copied: with versioning the version
// marked latest of each key, else every object.
QCoro::Task<QList<DeleteObjectEntry>> currentObjectsOf(S3Client client, QString bucket, RemoteEntry entry,
                                                       bool versioning)
{
    if (versioning)
        co_return co_await latestVersionsOf(std::move(client), std::move(bucket), entry.id);
    const QStringList keys = co_await keysOfEntry(std::move(client), std::move(bucket), std::move(entry));
    QList<DeleteObjectEntry> objects;
    for (const QString& key : keys)
        objects.append(DeleteObjectEntry{key, std::nullopt});
    co_return objects;
}

// One entry and the key it gets. Each name segment is encrypted on its own, so the objects
// under a folder keep their stored segments below it: only the entry's own key changes.
struct EntryTarget {
    RemoteEntry entry;
    QString destinationKey; // must not be taken

    QString destinationOf(const QString& sourceKey) const { return destinationKey + sourceKey.mid(entry.id.size()); }
};

// The work rename, move and copy share. The targets are checked against each other, every
// destination is looked at, then every listing is collected, before the first copy, so a clash
// writes nothing and the copies never list their own results. Copies run one at a time in order.
// A failing copy ends the run: the copies made so far are removed again (they are new keys, or
// with versioning new versions), so the originals stand as before and a retry starts clean. The
// old keys (and, with versioning, the copied versions) are kept for the deletes that follow
// every copy.
class EntryRelocation {
public:
    EntryRelocation(const DriveService& drive, const StorageProfile& profile, bool versioning)
        : drive_(drive), profile_(profile), client_(createS3Client(profile)), bucket_(profile.bucketName),
          versioning_(versioning)
    {
    }

    QCoro::Task<> copy(QList<EntryTarget> targets, QString clashMessage)
    {
        refuseClashingTargets(targets);
        for (const EntryTarget& target : targets)
            co_await refuseTakenKey(client_, bucket_, target.destinationKey, clashMessage);
        QList<QPair<QString, QString>> copies;
        for (const EntryTarget& target : targets) {
            const QList<DeleteObjectEntry> objects = co_await currentObjectsOf(client_, bucket_, target.entry, versioning_);
            for (const DeleteObjectEntry& object : objects) {
                copies.append({object.key, target.destinationOf(object.key)});
                oldKeys_.append(object.key);
                if (object.versionId)
                    copiedVersions_.append(object);
            }
        }
        std::exception_ptr failure;
        try {
            co_await copyAll(copies);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            co_await removeCopiesMade(failure);
            std::rethrow_exception(failure);
        }
    }

    QCoro::Task<> deleteOldKeys() { co_await deleteObjectsForProfile(client_, profile_, bucket_, oldKeys_); }

    const QList<DeleteObjectEntry>& copiedVersions() const { return copiedVersions_; }

private:
    void refuseClashingTargets(const QList<EntryTarget>& targets) const
    {
        QList<KeyRelocation> relocations;
        for (const EntryTarget& target : targets)
            relocations.append(KeyRelocation{target.entry.id, target.destinationKey});
        refuseRelocationClash(relocations, profile_, sameDestination);
    }

    QCoro::Task<> copyAll(QList<QPair<QString, QString>> copies)
    {
        for (const auto& [source, destination] : copies) {
            const CopyObjectResult copied = co_await copyObject(client_, bucket_, destination, bucket_, source);
            // The version id, when the bucket keeps versions, removes the copy without a delete marker.
            copiesMade_.append(DeleteObjectEntry{destination, copied.versionId});
        }
    }

    // Only keys this run wrote go: the destinations were free before it.
    QCoro::Task<> removeCopiesMade(std::exception_ptr& failure)
    {
        std::optional<QString> removalFailure;
        try {
            co_await drive_.batchDeleteObjects(copiesMade_);
        } catch (const SorviError& error) {
            removalFailure = error.message();
        }
        if (!removalFailure)
            co_return;
        instanceLogger().warning(QStringLiteral("Removing the copies of a failed run failed: ") + *removalFailure);
        failure = std::make_exception_ptr(
            SorviError(failureMessage(failure) + QStringLiteral("\nRemoving the copies made so far failed too: ")
                       + *removalFailure));
    }

    static QString failureMessage(const std::exception_ptr& failure)
    {
        try {
            std::rethrow_exception(failure);
        } catch (const SorviError& error) {
            return error.message();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        } catch (...) {
            return QStringLiteral("Copying failed.");
        }
    }

    const DriveService& drive_;
    StorageProfile profile_;
    S3Client client_;
    QString bucket_;
    bool versioning_;
    QStringList oldKeys_;
    QList<DeleteObjectEntry> copiedVersions_;
    QList<DeleteObjectEntry> copiesMade_;
};

// The plain path an entry gets from a rename: beside it, a folder's ending with "/".
QString renamedPath(const QString& plainPath, const QString& newName, bool folder)
{
    const QString parent = parentFolderKey(plainPath);
    return parent + newName + (folder ? QStringLiteral("/") : QString());
}

} // namespace

QCoro::Task<RemoteEntry> DriveService::createEmptyFile(QString name, std::optional<QString> folderId) const
{
    while (name.endsWith(u'/'))
        name.chop(1);
    requireSegmentedName(name);
    const StorageProfile profile = requireActiveProfile();
    const QString key = keyInFolder(name, folderId, profile);
    const S3Client client = createS3Client(profile, std::nullopt, true);
    co_await refuseTakenKey(client, profile.bucketName, key, nameTaken);
    if (profile.encryptionKey) {
        // rclone's crypt remote refuses a zero-byte object: the encrypted form of nothing is the
        // header alone, marked as the app's own like every encrypted upload.
        S3Headers metadata;
        metadata.set(tessaryMetadataHeader, appVersion());
        co_await putObjectStream(client, profile.bucketName, key, encryptedEmptyContent(), metadata);
    } else {
        co_await putObjectStream(client, profile.bucketName, key, emptyContent());
    }
    co_return createdEntry(key, name, profile);
}

QCoro::Task<RemoteEntry> DriveService::createFolder(QString name, std::optional<QString> folderId) const
{
    requireSegmentedName(name);
    const StorageProfile profile = requireActiveProfile();
    const QString key = keyInFolder(name + u'/', folderId, profile);
    const S3Client client = createS3Client(profile, std::nullopt, true);
    co_await putObjectStream(client, profile.bucketName, key, emptyContent());
    co_return createdEntry(key, name, profile);
}

QCoro::AsyncGenerator<QByteArray> DriveService::emptyContent()
{
    co_yield QByteArray();
}

QCoro::Task<> DriveService::putObjectStream(S3Client client, QString bucket, QString key,
                                            QCoro::AsyncGenerator<QByteArray> stream, S3Headers metadata) const
{
    validateBucketName(bucket);
    validateObjectName(key);
    const qint64 partSize = calculatePartSize(S3Client::maxObjectSize);
    MultipartUploader uploader(std::move(client), bucket, key, partSize, buildUploadHeaders(metadata));
    // Parts of exactly partSize; a stream of nothing still gives one (empty) buffer, the object.
    co_await uploader.addStream(gatherChunks(partSize, rechunkStream(partSize, std::move(stream))));
    co_await uploader.close();
}

QCoro::Task<QString> DriveService::renameEntry(LateFailureReport reportLateFailure, RemoteEntry entry,
                                               QString newName, bool versioning) const
{
    requireSegmentedName(newName);
    const StorageProfile profile = requireActiveProfile();
    const QString oldPath = decryptRemotePath(entry.id, profile);
    const QString newPath = renamedPath(oldPath, newName, entry.isFolder());
    const QList<EntryTarget> targets = {EntryTarget{entry, encryptRemotePath(newPath, profile)}};
    EntryRelocation relocation(*this, profile, versioning);
    co_await relocation.copy(targets, nameTaken);
    co_await relocation.deleteOldKeys();
    try {
        co_await batchDeleteObjects(relocation.copiedVersions());
    } catch (const SorviError& error) {
        const QString message = error.message().isEmpty() ? QStringLiteral("SorviError") : error.message();
        instanceLogger().warning(QStringLiteral("Removing the renamed versions failed: ") + message);
        reportLateFailure(message);
    }
    co_return newPath;
}

QCoro::Task<> DriveService::copyOrMoveEntries(QList<RemoteEntry> entries, RemoteEntry destination,
                                              EntryMoveType moveType, bool versioning) const
{
    const StorageProfile profile = requireActiveProfile();
    const bool move = moveType == EntryMoveType::move;
    QList<EntryTarget> targets;
    for (const RemoteEntry& entry : entries)
        targets.append(EntryTarget{entry, destination.id + entry.id.mid(parentFolderKey(entry.id).size())});
    // A copy leaves every version where it is: it lists the objects as they stand.
    EntryRelocation relocation(*this, profile, move && versioning);
    co_await relocation.copy(targets, nameTakenAtDestination);
    if (!move)
        co_return;
    co_await relocation.deleteOldKeys();
    co_await batchDeleteObjects(relocation.copiedVersions());
}

} // namespace tessary
