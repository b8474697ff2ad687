#pragma once

#include "storage/S3Client.h"
#include "storage/S3XmlModels.h"
#include "storage/StorageProfile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

// The object the bucket read test reads; it need not exist (a "NoSuchKey" reply still proves
// the key pair may read the bucket).
inline constexpr char bucketReadTestObject[] = ".tessary_bucket_read_test";
// The prefix under which the versioning test lists versions on servers that do not answer
// getBucketVersioning.
inline constexpr char bucketVersioningTestPrefix[] = ".tessary_bucket_versioning_test";
// The domain of Cloudflare R2's S3 API endpoints ("<account>.r2.cloudflarestorage.com").
inline constexpr char r2EndpointDomain[] = "r2.cloudflarestorage.com";
// S3 accepts at most this many keys in one DeleteObjects request.
inline constexpr qsizetype maxKeysPerDelete = 1000;

// The body of a GET whose status was checked and whose bytes are not read yet.
using ObjectByteStream = S3StreamedResponse;

// Some keys of a batched delete were not deleted: a batch was refused as a whole, or the reply
// listed Error entries. failures() holds every one (a batch refused as a whole lists each of its
// keys with the reply's code); the message names the first few.
class DeleteObjectsError : public SorviError {
public:
    explicit DeleteObjectsError(QList<DeleteObjectError> failures);
    const QList<DeleteObjectError>& failures() const { return failures_; }

private:
    QList<DeleteObjectError> failures_;
};

// Consecutive slices of at most 1000 elements; none for an empty list.
template<typename T>
QList<QList<T>> splitIntoBatches(const QList<T>& items)
{
    QList<QList<T>> batches;
    for (qsizetype start = 0; start < items.size(); start += maxKeysPerDelete)
        batches.append(items.mid(start, maxKeysPerDelete));
    return batches;
}

// Base64 of the MD5 digest of the exact bytes sent (the Content-MD5 header).
QString bodyDigestBase64(const QByteArray& body);

// One quiet DeleteObjects request of at most 1000 entries (RemoveObjectsLimitError beyond);
// throws S3ResponseError unless the status is 200. The reply is returned as it is: it may hold
// Error entries for single keys, which callers count.
QCoro::Task<S3Response> removeObjects(S3Client client, QString bucket, QList<DeleteObjectEntry> entries);

// Deletes the keys in requests of at most 1000. Every batch is sent even when an earlier one
// failed; afterwards DeleteObjectsError names every key not deleted. A broken connection or a
// cancelled request fails at once. `quiet` absent leaves the Quiet element out.
QCoro::Task<> removeObjectsInBatches(S3Client client, QString bucket, QStringList keys, std::optional<bool> quiet);

// Quiet for a profile's endpoint: left out (no Quiet element) for Cloudflare R2 endpoints, true
// for every other.
std::optional<bool> deleteQuietForEndpoint(const QString& endpoint);
QCoro::Task<> deleteObjectsForProfile(S3Client client, StorageProfile profile, QString bucket, QStringList keys);

// Deletes one object with a DELETE of its key; any status but 204 throws S3ResponseError. In a
// versioned bucket this leaves a delete marker, which folder sync later reads as the deletion.
QCoro::Task<> removeObject(S3Client client, QString bucket, QString object);

// Whether the object exists: a HEAD of its key, true on 200, false on 404; any other status throws
// S3ResponseError. In a versioned bucket a key whose latest version is a delete marker does not
// exist.
QCoro::Task<bool> objectExists(S3Client client, QString bucket, QString object);

// The x-amz-copy-source value: bucket and every key segment percent-encoded ("/" kept), then
// "?versionId=" and the id when a version is copied.
QString copySource(const QString& sourceBucket, const QString& sourceKey,
                   const std::optional<QString>& sourceVersionId = std::nullopt);
// Server-side copy of sourceBucket/sourceKey (optionally one version of it) to bucket/object.
QCoro::Task<CopyObjectResult> copyObject(S3Client client, QString bucket, QString object, QString sourceBucket,
                                         QString sourceKey, std::optional<QString> sourceVersionId = std::nullopt);

// The app's CORS rule, exactly as sent.
QByteArray corsConfiguration();
// Installs the CORS rule on the bucket; any status but 200 fails.
QCoro::Task<> putBucketCors(S3Client client, QString bucket);

// The bucket's versioning status: "Enabled" or "Suspended", none for a bucket whose versioning was
// never switched on. S3 servers list versions of any bucket, so only this tells whether deleted
// objects are kept.
QCoro::Task<std::optional<QString>> getBucketVersioning(S3Client client, QString bucket);
// Whether the server refused a request because it does not implement it (501, 405 or the code
// "NotImplemented"), rather than because of the request or the bucket.
bool isNotImplemented(const S3ResponseError& error);

// GET of the read-test object, its status checked (S3ResponseError with the server's Error for
// 400 and above, "200 expected, got <status>" for anything but 200) and its body left unread.
QCoro::Task<ObjectByteStream> readTestObject(S3Client client, QString bucket);
// The signed, streamed GET behind readTestObject, unchecked.
QCoro::Task<S3StreamedResponse> getReadTestObject(S3Transport transport, QString bucket);

} // namespace tessary
