/*
 * Turns bucket listings into trees keyed by plain relative paths. A listing is asked for with the
 * prefix from listedPrefix, and the keys that come back are decrypted, then shortened by
 * relativeTo. remoteTree collects the objects that exist and the folders they imply, while
 * deleteMarkers collects the keys whose latest version is a deletion. listedObjects works on
 * stored keys throughout and decrypts nothing.
 */
#include "sync/RemoteTrees.h"

#include "core/Utilities.h"
#include "storage/RemotePath.h"
#include "storage/S3ClientFactory.h"
#include "storage/S3Listings.h"

namespace tessary {

namespace {

// With the prefix "photos/", "photos/a/b.txt" becomes "a/b.txt" and "photos/" itself becomes
// empty; a key outside the prefix comes back whole.
QString relativeTo(const QString& key, const QString& keyPrefix)
{
    return key.startsWith(keyPrefix) ? key.mid(keyPrefix.size()) : key;
}

// The parent folder of a relative path, as path rules give it: "." at the top, trailing
// separators ignored, "/" for what lies under the root.
QString parentOf(const QString& path)
{
    qsizetype end = path.size();
    while (end > 0 && path[end - 1] == u'/')
        --end;
    if (end == 0)
        return path.isEmpty() ? QStringLiteral(".") : QStringLiteral("/");
    // Searching back from the last character that is no separator skips the trailing ones: in
    // "a/b/" it finds the slash at 1, which gives "a".
    qsizetype slash = path.lastIndexOf(u'/', end - 1);
    if (slash < 0)
        return QStringLiteral(".");
    // A run of separators counts as one, so "a//b" also gives "a".
    while (slash > 0 && path[slash - 1] == u'/')
        --slash;
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

SyncStateEntry folderEntry(const QString& remoteId)
{
    SyncStateEntry folder;
    folder.remoteId = remoteId;
    folder.isFolder = true;
    return folder;
}

// A listed file's folders that have no object of their own ("a/" and "a/b/" for "a/b/c.txt").
void addImpliedFolders(SyncTree& tree, const QString& rel)
{
    // For "a/b/c.txt" the climb tries "a/b/", then "a/", then reaches "./", which stands for the
    // top and ends it. It also ends at the first folder the tree already holds, so files that
    // share a folder add it once.
    for (QString folder = parentOf(rel) + u'/'; folder != QLatin1String("./") && !tree.contains(folder);
         folder = parentOf(folder) + u'/')
        tree.insert(folder, folderEntry(folder));
}

} // namespace

QString remoteKeyPrefix(const QString& remoteRoot)
{
    return remoteRoot == QLatin1String("/") ? QString() : remoteRoot;
}

QString listedPrefix(const StorageProfile& profile, const QString& remoteRoot, const QString& subPath)
{
    const QString prefix = remoteKeyPrefix(remoteRoot) + subPath;
    // The whole bucket is listed with no prefix: the name cipher would turn an empty path into a
    // name of its own.
    return prefix.isEmpty() ? QString() : encryptRemotePath(prefix, profile);
}

// The parameters are values because the coroutine outlives the call and uses them again after
// waiting for a page.
QCoro::Task<SyncTree> remoteTree(StorageProfile profile, QString remoteRoot, QString subPath)
{
    const QString keyPrefix = remoteKeyPrefix(remoteRoot);
    const QString prefix = keyPrefix + subPath;
    SyncTree tree;
    QCORO_FOREACH(const ListObjectsResult& page,
                  listAllObjects(createS3Client(profile), profile.bucketName, listedPrefix(profile, remoteRoot, subPath))) {
        for (const Object& object : page.objects) {
            const QString key = decryptRemotePath(object.key.value_or(QString()), profile);
            const QString rel = relativeTo(key, keyPrefix);
            if (rel.isEmpty() || (!subPath.isEmpty() && key != prefix))
                continue;
            if (key.endsWith(u'/')) {
                tree.insert(rel, folderEntry(key));
                continue;
            }
            SyncStateEntry file;
            file.remoteId = key;
            file.remoteServerModified = object.lastModified;
            if (object.eTag)
                file.remoteETag = trimCharacters(*object.eTag, QStringLiteral("\""));
            tree.insert(rel, file);
            addImpliedFolders(tree, rel);
        }
    }
    co_return tree;
}

QCoro::Task<SyncTree> deleteMarkers(StorageProfile profile, QString remoteRoot, QString subPath)
{
    const QString keyPrefix = remoteKeyPrefix(remoteRoot);
    SyncTree tree;
    QCORO_FOREACH(const ListObjectVersionsResult& page,
                  listObjectVersions(createS3Client(profile), profile.bucketName,
                                     listedPrefix(profile, remoteRoot, subPath), true)) {
        for (const DeleteMarkerEntry& latest : page.deleteMarkers) {
            // A marker that is not the latest has a newer version above it, so it does not tell
            // the key's present state.
            if (!latest.isLatest)
                continue;
            SyncStateEntry marker;
            // The entry keeps the full plain key as its remoteId, while the tree is keyed by the
            // relative path.
            marker.remoteId = decryptRemotePath(latest.key, profile);
            marker.isFolder = marker.remoteId.endsWith(u'/');
            if (!marker.isFolder)
                marker.remoteServerModified = latest.lastModified;
            tree.insert(relativeTo(marker.remoteId, keyPrefix), marker);
        }
    }
    co_return tree;
}

QCoro::Task<QHash<QString, Object>> listedObjects(StorageProfile profile, QStringList prefixes, QSet<QString> keys)
{
    QHash<QString, Object> listed;
    for (const QString& prefix : prefixes) {
        QCORO_FOREACH(const ListObjectsResult& page, listAllObjects(createS3Client(profile), profile.bucketName, prefix)) {
            for (const Object& object : page.objects) {
                // Prefixes may overlap: the hash holds one object per key, and a later listing
                // replaces the earlier one.
                if (object.key && keys.contains(*object.key))
                    listed.insert(*object.key, object);
            }
        }
    }
    co_return listed;
}

} // namespace tessary
