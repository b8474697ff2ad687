#pragma once

#include "browser/PageInfo.h"
#include "storage/S3Client.h"
#include "storage/S3XmlModels.h"
#include "transfers/QueryMap.h"
#include "transfers/RemoteEntry.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace tessary {

class S3CancelToken;

// One ListObjectsV2 page of one folder level (delimiter "/").
struct ObjectsPage {
    QList<Object> objects;
    QStringList prefixes; // the common prefixes, each ending with "/"
    std::optional<QString> nextContinuationToken;
    bool truncated = false;
};

// One page of a remote folder listing: folder entries first, then file entries, in the order the
// server listed them. pageInfo holds the continuation token and the has-next flag only.
struct RemotePage {
    PageInfo pageInfo;
    QList<RemoteEntry> data;
};

// The remote drive's operations on the active profile's bucket. Holds no state of its own: every
// operation reads the active profile once, when it starts, and names keys in listings by their
// plain paths (decryptRemotePath), so one code path serves profiles with and without filename
// encryption. S3 errors, invalid names and the cancellation of a cancel token propagate.
class DriveService {
public:
    DriveService() = default;

    // One request, no page size sent. A truncated page that names no next page, or the one just
    // requested, throws S3ListingError naming the bucket and the prefix: asking on would list
    // the first page again.
    QCoro::Task<ObjectsPage> listObjectsPage(S3Client client, QString bucket,
                                             std::shared_ptr<S3CancelToken> cancelToken,
                                             std::optional<QString> continuationToken, QString prefix) const;

    // The page after pageInfo's continuation token of the folder query "folderId" names (the root
    // when absent). The folder's own placeholder object is not listed; with hideDotEntries,
    // entries whose plain path starts with "." are not either (so at the root only, or everything
    // inside a dot folder); with skipTrash, the trash folder ".aatrash/" is not.
    QCoro::Task<RemotePage> listFolderPage(QueryMap query, PageInfo pageInfo,
                                           std::shared_ptr<S3CancelToken> cancelToken, bool hideDotEntries,
                                           bool skipTrash = true) const;

    // The trash of a bucket with versioning: every key under "folderId" whose latest version is
    // a delete marker and that still has a stored version, as the JSON text {"data": [...]} of
    // entry maps in the order the keys were first listed. A file carries its newest remaining
    // version (size, its time as created_at and updated_at, lastVersionId) and the marker's
    // deleteMarkerVersionId; a folder only id, filePath, name and type.
    QCoro::Task<QByteArray> listTrashVersions(QueryMap query) const;

    // The current version of every file under "folderId", newest first, without a length limit.
    // Deleted keys and folder placeholders are not listed.
    QCoro::Task<QList<RemoteEntry>> listRecent(QueryMap query) const;
};

} // namespace tessary
