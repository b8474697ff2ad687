/*
 * Deletes entries and stored object versions, and puts trash entries back under their former keys.
 * Each entry is first expanded into the object keys it covers, and the requests then work on those
 * keys. A restore copies every key out of the trash folder before it deletes any trash copy.
 * Version deletions go through batchDeleteObjects, which turns errors listed in a reply's body
 * into an exception.
 */
#include "browser/listing/DriveService.h"

#include "browser/listing/EntryObjects.h"
#include "browser/editing/RelocationClash.h"
#include "platform/Logger.h"
#include "storage/ProfileSession.h"
#include "storage/S3BucketOperations.h"
#include "storage/S3ClientFactory.h"

#include <QSet>

namespace tessary {

namespace {

const QString trashFolder = QStringLiteral(".aatrash/");

// Judged by the key alone: a trailing slash makes it a folder, whatever type the entry carries.
bool isFolderId(const QString& id)
{
    return id.endsWith(u'/');
}

// How many targets of the restore exist already: one HEAD for a file, one listing of the target
// prefix for a folder.
QCoro::Task<int> existingTargets(S3Client client, QString bucket, RemoteEntry entry, QStringList keys)
{
    const QString target = trashRestoreTarget(entry.id);
    if (!isFolderId(entry.id)) {
        const bool exists = co_await objectExists(std::move(client), std::move(bucket), target);
        co_return exists ? 1 : 0;
    }
    // One listing answers for all keys. With trash keys ".aatrash/docs/a" and ".aatrash/docs/b"
    // and a bucket that holds "docs/a" and "docs/c", the count is 1.
    const QStringList present = co_await keysUnder(std::move(client), std::move(bucket), target);
    const QSet<QString> presentSet(present.begin(), present.end());
    int existing = 0;
    for (const QString& key : keys)
        existing += presentSet.contains(trashRestoreTarget(key)) ? 1 : 0;
    co_return existing;
}

// Two trash entries that would be restored onto one key, or one inside the other, refuse the
// restore before anything is listed: the later copy would overwrite the earlier, and both trash
// copies would then be deleted.
void refuseClashingRestores(const QList<RemoteEntry>& entries, const StorageProfile& profile)
{
    QList<KeyRelocation> relocations;
    for (const RemoteEntry& entry : entries)
        relocations.append(KeyRelocation{entry.id, trashRestoreTarget(entry.id)});
    refuseRelocationClash(relocations, profile,
                          QStringLiteral("\"%1\" and \"%2\" would be restored to the same name."));
}

} // namespace

// ".aatrash/docs/a.txt" becomes "docs/a.txt"; a key outside the trash folder comes back unchanged.
QString trashRestoreTarget(const QString& key)
{
    return key.startsWith(trashFolder) ? key.mid(trashFolder.size()) : key;
}

MissingLastVersionError::MissingLastVersionError(const QString& name)
    : std::runtime_error(("\"" + name + "\" has no stored version to restore").toStdString())
{
}

QCoro::Task<> DriveService::deleteEntries(QList<RemoteEntry> entries, bool deleteLatestVersions) const
{
    const StorageProfile profile = requireActiveProfile();
    const S3Client client = createS3Client(profile);
    const QString bucket = profile.bucketName;
    QStringList keys;
    QList<DeleteObjectEntry> versions;
    for (const RemoteEntry& entry : entries) {
        keys.append(co_await keysOfEntry(client, bucket, entry));
        // Looked up before anything is deleted, because on a versioned bucket a delete puts a
        // marker on top and the version is then no longer the latest.
        if (deleteLatestVersions)
            versions.append(co_await latestVersionsOf(client, bucket, entry.id));
    }
    co_await deleteObjectsForProfile(client, profile, bucket, keys);
    if (deleteLatestVersions)
        co_await batchDeleteObjects(versions);
}

QCoro::Task<> DriveService::batchDeleteObjects(QList<DeleteObjectEntry> entries) const
{
    // Comes before the profile is required, so an empty list succeeds even with no active profile.
    if (entries.isEmpty())
        co_return;
    const StorageProfile profile = requireActiveProfile();
    const S3Client client = createS3Client(profile);
    qsizetype failed = 0;
    for (const QList<DeleteObjectEntry>& batch : splitIntoBatches(entries)) {
        const S3Response reply = co_await removeObjects(client, profile.bucketName, batch);
        const QString body = QString::fromUtf8(reply.bodyBytes);
        // S3 can answer a multi-object delete with success and still list the keys it refused, one
        // Error element each, so the body has to be read.
        const qsizetype errors = body.count(QStringLiteral("<Error>"));
        if (errors > 0)
            instanceLogger().warning(QStringLiteral("DeleteObjects with Errors: ") + body);
        // A refused key doesn't stop the later batches. If 3 of 1500 versions are refused, the
        // rest are still requested and the message at the end says 3 out of 1500.
        failed += errors;
    }
    if (failed > 1)
        throw SorviError(QStringLiteral("Deleting %1 out of %2 object versions has failed. Check logs for more details.")
                             .arg(failed)
                             .arg(entries.size()));
    if (failed == 1)
        throw SorviError(QStringLiteral("Deleting object version has failed. Check logs for more details."));
}

// Returns false only when the user declines to replace, and at that point nothing has been
// changed.
QCoro::Task<bool> DriveService::restoreFromTrash(QList<RemoteEntry> entries, ReplaceQuestion askReplace) const
{
    const StorageProfile profile = requireActiveProfile();
    const S3Client client = createS3Client(profile);
    const QString bucket = profile.bucketName;
    refuseClashingRestores(entries, profile);
    QList<QStringList> keysPerEntry;
    int existing = 0;
    for (const RemoteEntry& entry : entries) {
        // The keys are listed once and kept, so the copies and deletes below cover exactly the set
        // that was counted for the question.
        QStringList keys = co_await keysOfEntry(client, bucket, entry);
        existing += co_await existingTargets(client, bucket, entry, keys);
        keysPerEntry.append(std::move(keys));
    }
    if (existing > 0) {
        const bool replace = co_await askReplace(existing);
        if (!replace)
            co_return false;
    }
    QStringList allKeys;
    for (const QStringList& keys : keysPerEntry) {
        for (const QString& key : keys)
            co_await copyObject(client, bucket, trashRestoreTarget(key), bucket, key);
        allKeys.append(keys);
    }
    co_await deleteObjectsForProfile(client, profile, bucket, allKeys);
    co_return true;
}

} // namespace tessary
