#pragma once

#include "storage/S3Client.h"
#include "storage/S3XmlModels.h"

#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace tessary {

// A listing whose pages would never end: a truncated page without the marker of the next page,
// or with the same marker as the request. Requesting on would start over or repeat forever.
class S3ListingError : public SorviError {
public:
    using SorviError::SorviError;
};

// The streams below validate their arguments when called (nothing is requested for invalid
// names); they request a page only when the consumer asks for the next one, one page at a time,
// and stop when the consumer drops the stream. A failure ends the stream after the pages already
// yielded. The client is copied into the stream (copies share the client's state).
//
// Every listing request asks for its names URL-encoded (encoding-type=url) and reads them back
// decoded, so a key holding a character XML cannot carry lists like any other. A page that cannot
// be read throws S3XmlError naming the bucket and the prefix (the object key for parts).

// One ListObjectsV2 page (no max-keys: the server's page size applies).
QCoro::Task<ListObjectsV2Page> listObjectsV2Query(S3Client client, QString bucket, QString prefix,
                                                   std::optional<QString> continuationToken, QString delimiter,
                                                   std::shared_ptr<S3CancelToken> cancelToken = {});
// Every object under the prefix (recursive, no grouping), one result per reply page.
QCoro::AsyncGenerator<ListObjectsResult> listAllObjects(S3Client client, QString bucket, QString prefix);

// One ListObjectVersions page of at most 1000 keys.
QCoro::Task<ListObjectVersionsPage> listObjectVersionsQuery(S3Client client, QString bucket, QString prefix,
                                                             std::optional<QString> keyMarker,
                                                             std::optional<QString> versionIdMarker,
                                                             QString delimiter);
// Versions and delete markers under the prefix; with recursive false only those directly under
// it (delimiter "/"), their common prefixes not passed on.
QCoro::AsyncGenerator<ListObjectVersionsResult> listObjectVersions(S3Client client, QString bucket, QString prefix,
                                                                    bool recursive = false);

// The buckets of the key pair, in reply order.
QCoro::Task<QList<Bucket>> listBuckets(S3Client client);

// One ListParts page; marker 0 asks for the first.
QCoro::Task<ListPartsPage> listParts(S3Client client, QString bucket, QString object, QString uploadId,
                                     int partNumberMarker);
// Every part of one upload over all pages.
QCoro::AsyncGenerator<UploadedPart> listAllParts(S3Client client, QString bucket, QString object, QString uploadId);

// One ListMultipartUploads page of the unfinished uploads under the prefix.
QCoro::Task<ListMultipartUploadsPage> listIncompleteUploads(S3Client client, QString bucket, QString prefix,
                                                            std::optional<QString> keyMarker = std::nullopt,
                                                            std::optional<QString> uploadIdMarker = std::nullopt);
// The id of the most recently initiated unfinished upload of exactly this key (of uploads
// initiated at the same time, the one listed first), or none.
QCoro::Task<std::optional<QString>> findExistingUploadId(S3Client client, QString bucket, QString object);

} // namespace tessary
