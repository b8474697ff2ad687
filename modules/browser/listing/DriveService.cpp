/*
 * Reads listings from the active profile's bucket and turns stored keys into entries with plain
 * paths. A folder is read one page at a time, with the continuation token handed back to the
 * caller, while the trash and the recent files need the whole versions listing before they can
 * answer. Each public listing takes its own copy of the profile first and uses it for the client,
 * the bucket and the decryption alike. Malformed folder pages end in an S3ListingError instead of
 * a partial result.
 */
#include "browser/listing/DriveService.h"

#include "browser/listing/EntryVersion.h"
#include "platform/Logger.h"
#include "storage/ProfileSession.h"
#include "storage/RemoteObjectSize.h"
#include "storage/RemotePath.h"
#include "storage/S3ClientFactory.h"
#include "storage/S3Listings.h"
#include "transfers/EntryPath.h"

#include <QHash>
#include <algorithm>

namespace tessary {

namespace {

using Json = nlohmann::ordered_json;

// The trailing slash matters: a common prefix ends with it, so the trash folder can be compared as
// a whole, and a key such as ".aatrashes/a" is not taken for one below the trash.
const QString trashFolder = QStringLiteral(".aatrash/");
const QString shareFolder = QStringLiteral(".aashare/");

// A query without folderId gives an empty prefix, which lists from the bucket root.
QString listedPrefix(const QueryMap& query)
{
    return query.value(QStringLiteral("folderId")).value_or(QString());
}

RemoteEntry folderEntry(const QString& key, const QString& plain)
{
    RemoteEntry entry;
    entry.id = key;
    entry.filePath = plain;
    entry.name = lastPathSegment(plain);
    entry.type = QStringLiteral("folder");
    return entry;
}

// `storedSize` is the object's size in the bucket; the entry holds the size its content has.
RemoteEntry fileEntry(const QString& key, const QString& plain, qint64 storedSize, const QDateTime& modified,
                      const StorageProfile& profile)
{
    RemoteEntry entry;
    entry.id = key;
    entry.filePath = plain;
    entry.name = lastPathSegment(plain);
    entry.fileSize = listedObjectSize(key, plain, storedSize, profile);
    entry.updatedAt = modified;
    entry.type = QStringLiteral("file");
    return entry;
}

// UTF-8, the encoding the JSON library requires of its strings.
std::string text(const QString& value)
{
    return value.toStdString();
}

// Groups a versions listing, page by page, into the trash: keys whose latest version is a delete
// marker, with their newest remaining version. A marker and the versions it hides may arrive on
// different pages; S3 lists a key's versions newest first, so the marker comes first.
class TrashGrouping {
public:
    explicit TrashGrouping(QString prefix) : prefix_(std::move(prefix)) {}

    // Markers are read before versions, so a marker and the versions it hides may share a page.
    // Pages must be added in listing order: a version whose key has no marker yet is dropped for
    // good.
    void add(const ListObjectVersionsResult& page)
    {
        for (const DeleteMarkerEntry& marker : page.deleteMarkers) {
            // The folder being listed is never in its own trash.
            if (marker.key == prefix_ || !marker.isLatest)
                continue;
            // Only the first meeting adds the key, which keeps the output free of repeats.
            if (!markers_.contains(marker.key))
                keys_.append(marker.key);
            markers_.insert(marker.key, entryVersionOf(marker));
            remaining_.insert(marker.key, std::nullopt);
        }
        for (const ObjectVersion& version : page.versions) {
            const auto found = remaining_.find(version.key);
            if (found == remaining_.end())
                continue;
            // The newest version wins: after one of 10:00, one of 09:00 changes nothing. With
            // equal times the first one met stays.
            if (!*found || (*found)->lastModified < version.lastModified)
                *found = entryVersionOf(version);
        }
    }

    // {"data": [...]} for the keys that still hold a version, in the order they were first met.
    Json toJson(const StorageProfile& profile) const
    {
        Json data = Json::array();
        for (const QString& key : keys_) {
            // value() returns a copy, and binding it to a const reference keeps that copy alive
            // for this pass of the loop.
            const std::optional<EntryVersion>& version = remaining_.value(key);
            if (!version)
                continue;
            const QString plain = decryptRemotePath(key, profile);
            data.push_back(key.endsWith(u'/') ? folderJson(key, plain) : fileJson(plain, *version, markers_.value(key), profile));
        }
        Json json;
        json["data"] = std::move(data);
        return json;
    }

private:
    static Json folderJson(const QString& key, const QString& plain)
    {
        Json json;
        json["id"] = text(key);
        json["filePath"] = text(plain);
        json["name"] = text(lastPathSegment(plain));
        json["type"] = "folder";
        return json;
    }

    static Json fileJson(const QString& plain, const EntryVersion& version, const EntryVersion& marker,
                         const StorageProfile& profile)
    {
        // Both dates come from the remaining version, so they tell when the content was last
        // written and not when it was deleted.
        const std::string modified = text(remoteEntryDateText(version.lastModified));
        Json json;
        json["id"] = text(version.key);
        json["filePath"] = text(plain);
        json["name"] = text(lastPathSegment(plain));
        json["created_at"] = modified;
        json["updated_at"] = modified;
        json["path"] = text(version.key);
        json["type"] = "file";
        json["file_size"] = listedObjectSize(version.key, plain, version.size.value_or(0), profile);
        // Two different versions: the marker that hides the file, and the newest version that
        // still holds its content.
        json["deleteMarkerVersionId"] = text(marker.versionId);
        json["lastVersionId"] = text(version.versionId);
        return json;
    }

    QString prefix_;
    QStringList keys_;
    QHash<QString, EntryVersion> markers_;
    QHash<QString, std::optional<EntryVersion>> remaining_;
};

// Counts the listed names that stay in their stored form under a profile that encrypts names,
// and warns once for the listing: such names come from a writer whose names this key or
// encoding cannot read (rclone's default base32 names, another password, plain uploads).
class UndecryptedNames {
public:
    explicit UndecryptedNames(const StorageProfile& profile)
        : encryptsNames_(profile.encryptionKey && profile.filepathEncryptionEnabled.value_or(false))
    {
    }

    void note(const QString& key, const QString& plain)
    {
        // The app's own trash and share folders are stored unencrypted.
        if (encryptsNames_ && plain == key && !key.startsWith(trashFolder) && !key.startsWith(shareFolder))
            ++count_;
    }

    // The count covers one counter object. listFolderPage makes a new one per page, so a folder of
    // three pages can log up to three warnings.
    void warn(const QString& prefix) const
    {
        if (count_ == 0)
            return;
        instanceLogger().warning(
            QStringLiteral("%1 names in the listing of \"%2\" do not decrypt with the profile's key and are shown as "
                           "stored; rclone remotes need filename_encoding = base64")
                .arg(count_)
                .arg(prefix));
    }

private:
    bool encryptsNames_;
    int count_ = 0;
};

} // namespace

QCoro::Task<ObjectsPage> DriveService::listObjectsPage(S3Client client, QString bucket,
                                                       std::shared_ptr<S3CancelToken> cancelToken,
                                                       std::optional<QString> continuationToken, QString prefix) const
{
    // With "/" as delimiter, S3 returns deeper keys rolled up as common prefixes: under "docs/",
    // the key "docs/a/b.txt" shows only as "docs/a/".
    const ListObjectsV2Page page =
        co_await listObjectsV2Query(std::move(client), bucket, prefix, continuationToken, QStringLiteral("/"),
                                    std::move(cancelToken));
    const auto fault = [&](const QString& what) {
        return S3ListingError(QStringLiteral("The listing of bucket \"%1\" at prefix \"%2\" %3").arg(bucket, prefix, what));
    };
    const std::optional<QString>& next = page.nextContinuationToken;
    // Without a token the caller could not go on, and the rest of the folder would be missing
    // unnoticed.
    if (page.isTruncated && (!next || next->isEmpty()))
        throw fault(QStringLiteral("is truncated but names no next page"));
    // Following such a token would read the same page forever.
    if (page.isTruncated && next == continuationToken)
        throw fault(QStringLiteral("names the page just read as its next page"));
    ObjectsPage result{page.contents, {}, next, page.isTruncated};
    // Checked here so that listFolderPage can dereference every key without a test of its own.
    for (const Object& object : page.contents)
        if (!object.key)
            throw fault(QStringLiteral("holds an object without Key"));
    for (const CommonPrefix& common : page.commonPrefixes) {
        if (!common.prefix)
            throw fault(QStringLiteral("holds a common prefix without Prefix"));
        result.prefixes.append(*common.prefix);
    }
    co_return result;
}

QCoro::Task<RemotePage> DriveService::listFolderPage(QueryMap query, PageInfo pageInfo,
                                                     std::shared_ptr<S3CancelToken> cancelToken, bool hideDotEntries,
                                                     bool skipTrash) const
{
    // A copy, taken before the first suspension, so the page is decrypted with the same profile it
    // was requested with.
    const StorageProfile profile = requireActiveProfile();
    const QString prefix = listedPrefix(query);
    const ObjectsPage page = co_await listObjectsPage(createS3Client(profile), profile.bucketName, std::move(cancelToken),
                                                      pageInfo.continuationToken, prefix);
    const auto hidden = [&](const QString& plain) { return hideDotEntries && plain.startsWith(u'.'); };
    RemotePage result;
    UndecryptedNames undecrypted(profile);
    for (const QString& key : page.prefixes) {
        const QString plain = decryptRemotePath(key, profile);
        if (hidden(plain) || (skipTrash && plain == trashFolder))
            continue;
        undecrypted.note(key, plain);
        result.data.append(folderEntry(key, plain));
    }
    for (const Object& object : page.objects) {
        const QString& key = *object.key;
        if (key == prefix)
            continue; // the folder's own placeholder
        const QString plain = decryptRemotePath(key, profile);
        if (hidden(plain))
            continue;
        undecrypted.note(key, plain);
        result.data.append(fileEntry(key, plain, object.size, object.lastModified, profile));
    }
    undecrypted.warn(prefix);
    // Paging follows the bucket's page, not the filtered rows. A page whose entries were all
    // hidden comes back empty with hasNext still set, so callers must not take empty data for the
    // end.
    result.pageInfo.continuationToken = page.nextContinuationToken;
    result.pageInfo.hasNext = page.truncated;
    co_return result;
}

QCoro::Task<QByteArray> DriveService::listTrashVersions(QueryMap query) const
{
    const StorageProfile profile = requireActiveProfile();
    const QString prefix = listedPrefix(query);
    TrashGrouping trash(prefix);
    auto pages = listObjectVersions(createS3Client(profile), profile.bucketName, prefix, true);
    // All pages are read before any JSON is built, since a deleted key's remaining versions may
    // arrive on a later page than its marker.
    for (auto page = co_await pages.begin(); page != pages.end(); co_await ++page)
        trash.add(*page);
    co_return QByteArray::fromStdString(trash.toJson(profile).dump());
}

QCoro::Task<QList<RemoteEntry>> DriveService::listRecent(QueryMap query) const
{
    const StorageProfile profile = requireActiveProfile();
    QList<RemoteEntry> entries;
    auto pages = listObjectVersions(createS3Client(profile), profile.bucketName, listedPrefix(query), true);
    for (auto page = co_await pages.begin(); page != pages.end(); co_await ++page) {
        for (const ObjectVersion& version : (*page).versions) {
            // Keeps one version per file and leaves out folder placeholders. A deleted file drops
            // out too, because its latest item is a delete marker and none of its versions is the
            // latest.
            if (!version.isLatest || version.key.endsWith(u'/'))
                continue;
            RemoteEntry entry = fileEntry(version.key, decryptRemotePath(version.key, profile), version.size,
                                          version.lastModified, profile);
            entry.createdAt = version.lastModified;
            entries.append(std::move(entry));
        }
    }
    // S3 lists by key, not by time, so the order is settled only after the last page.
    // Dereferencing updatedAt is valid because fileEntry sets it on every entry; files with equal
    // times keep their listing order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const RemoteEntry& a, const RemoteEntry& b) { return *a.updatedAt > *b.updatedAt; });
    co_return entries;
}

} // namespace tessary
