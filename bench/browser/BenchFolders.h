#pragma once

// Folders of many small objects on the S3 test server, for the benchmarks that act on a whole
// folder at once: their keys, the entry that names one, and what is left under a prefix.
#include "storage/S3Listings.h"
#include "transfers/RemoteEntry.h"

#include "support/Async.h"
#include "support/ListingsPeers.h"
#include "support/TestPeers.h"

#include <QStringList>

namespace tessary::test {

// The folder marker, then count - 1 files spread over ten sub-folders, named by fileName(i).
template<typename FileName>
QStringList folderKeys(const QString& folder, int count, FileName fileName)
{
    QStringList keys{folder};
    for (int i = 0; i < count - 1; ++i)
        keys.append(folder + QStringLiteral("sub%1/").arg(i % 10) + fileName(i));
    return keys;
}

inline RemoteEntry folderEntry(const QString& id)
{
    RemoteEntry folder;
    folder.id = id;
    folder.type = QStringLiteral("folder");
    return folder;
}

enum class Markers { counted, skipped };

// The objects under the prefix; folder markers can be skipped, as rclone may leave an emptied
// folder's marker behind.
inline qsizetype objectsUnder(const S3Peer& peer, const QString& bucket, const QString& prefix, Markers markers)
{
    qsizetype count = 0;
    for (const ListObjectsResult& page : run(collect(listAllObjects(listingsClient(peer), bucket, prefix))))
        for (const Object& object : page.objects)
            count += markers == Markers::counted || (object.key && !object.key->endsWith(u'/')) ? 1 : 0;
    return count;
}

} // namespace tessary::test
