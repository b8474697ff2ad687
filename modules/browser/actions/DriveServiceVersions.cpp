/*
 * Lists the stored versions of a file or folder prefix, deletes chosen ones and makes older ones
 * current again. Listing gathers all pages before it filters, corrects sizes and sorts. Both
 * restore methods end in restoreVersions, which copies a version onto its own key; deletion hands
 * key and version id pairs to batchDeleteObjects.
 */
#include "browser/listing/DriveService.h"

#include "storage/ProfileSession.h"
#include "storage/RemoteObjectSize.h"
#include "storage/RemotePath.h"
#include "storage/S3BucketOperations.h"
#include "storage/S3ClientFactory.h"
#include "storage/S3Listings.h"

#include <QSet>
#include <algorithm>

namespace tessary {

namespace {

// A file's id names exactly one key; a prefix listing of "a.txt" also lists "a.txt.bak".
bool belongsTo(const QString& key, const QString& id)
{
    return id.endsWith(u'/') || key == id;
}

} // namespace

QCoro::Task<QList<EntryVersion>> DriveService::listEntryVersions(QString id, bool includeDeleteMarkers,
                                                                 bool onlyDeleted) const
{
    const StorageProfile profile = requireActiveProfile();
    QList<EntryVersion> versions;
    QSet<QString> deleted;
    auto pages = listObjectVersions(createS3Client(profile), profile.bucketName, id, true);
    for (auto page = co_await pages.begin(); page != pages.end(); co_await ++page) {
        for (const DeleteMarkerEntry& marker : (*page).deleteMarkers) {
            if (!belongsTo(marker.key, id))
                continue;
            // Noted even when markers are left out of the result, because onlyDeleted depends on
            // it. Only a marker that is the latest counts: a key written again after its deletion
            // is not deleted.
            if (onlyDeleted && marker.isLatest)
                deleted.insert(marker.key);
            if (includeDeleteMarkers)
                versions.append(entryVersionOf(marker));
        }
        for (const ObjectVersion& version : (*page).versions)
            if (belongsTo(version.key, id))
                versions.append(entryVersionOf(version));
    }
    // Has to wait for the last page, since a key's marker and its versions may arrive on different
    // pages.
    if (onlyDeleted)
        versions.removeIf([&](const EntryVersion& version) { return !deleted.contains(version.key); });
    // Runs after the filter, so no path is decrypted for a version that was dropped. Entries
    // without a size are left alone.
    for (EntryVersion& version : versions)
        if (version.size)
            version.size = listedObjectSize(version.key, decryptRemotePath(version.key, profile), *version.size, profile);
    // Newest first. Equal times keep the order of gathering, in which a page's markers precede its
    // versions.
    std::stable_sort(versions.begin(), versions.end(), [](const EntryVersion& a, const EntryVersion& b) {
        return a.lastModified > b.lastModified;
    });
    co_return versions;
}

QCoro::Task<> DriveService::deleteVersionList(QList<EntryVersion> versions) const
{
    QList<DeleteObjectEntry> entries;
    for (const EntryVersion& version : versions)
        entries.append(DeleteObjectEntry{version.key, version.versionId});
    co_await batchDeleteObjects(std::move(entries));
}

QCoro::Task<> DriveService::restoreVersions(QList<EntryVersion> versions) const
{
    const StorageProfile profile = requireActiveProfile();
    const S3Client client = createS3Client(profile);
    for (const EntryVersion& version : versions) {
        const std::optional<QString> versionId = version.versionId;
        // The copy becomes the newest version and the source version stays. For two versions of
        // one key, the later in the list ends up current.
        co_await copyObject(client, profile.bucketName, version.key, profile.bucketName, version.key, versionId);
    }
}

QCoro::Task<> DriveService::restoreLastVersions(QList<RemoteEntry> entries) const
{
    QList<EntryVersion> versions;
    for (const RemoteEntry& entry : entries) {
        // Every entry is checked before the first copy, so one missing version id leaves the whole
        // selection untouched.
        if (!entry.lastVersionId || entry.lastVersionId->isEmpty())
            throw MissingLastVersionError(entry.name.value_or(entry.id));
        EntryVersion version;
        version.key = entry.id;
        version.lastModified = entry.updatedAt.value_or(QDateTime());
        version.versionId = *entry.lastVersionId;
        versions.append(std::move(version));
    }
    co_await restoreVersions(std::move(versions));
}

} // namespace tessary
