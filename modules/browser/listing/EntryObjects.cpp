/*
 * Turns an entry or prefix into the object keys or versions behind it by walking every page of an
 * S3 listing and collecting matches in memory. keysOfEntry answers for a file without a request
 * and hands folders to keysUnder, while latestVersionsOf tells folders from files by the trailing
 * slash of the id.
 */
#include "browser/listing/EntryObjects.h"

#include "storage/S3Listings.h"

namespace tessary {

QCoro::Task<QStringList> keysUnder(S3Client client, QString bucket, QString prefix)
{
    QStringList keys;
    auto pages = listAllObjects(std::move(client), bucket, prefix);
    for (auto page = co_await pages.begin(); page != pages.end(); co_await ++page)
        for (const Object& object : (*page).objects)
            if (object.key)
                keys.append(*object.key);
    co_return keys;
}

QCoro::Task<QStringList> keysOfEntry(S3Client client, QString bucket, RemoteEntry entry)
{
    if (!entry.isFolder())
        co_return QStringList{entry.id};
    co_return co_await keysUnder(std::move(client), std::move(bucket), entry.id);
}

QCoro::Task<QList<DeleteObjectEntry>> latestVersionsOf(S3Client client, QString bucket, QString id)
{
    const bool folder = id.endsWith(u'/');
    QList<DeleteObjectEntry> latest;
    auto pages = listObjectVersions(std::move(client), bucket, id, true);
    for (auto page = co_await pages.begin(); page != pages.end(); co_await ++page)
        for (const ObjectVersion& version : (*page).versions)
            if (version.isLatest && (folder || version.key == id))
                latest.append(DeleteObjectEntry{version.key, version.versionId});
    co_return latest;
}

} // namespace tessary
