/*
 * Sends object and bucket operations through an S3Client: request options are filled in, the reply
 * is awaited, and its status and body become a value or an exception. Bulk deletes share
 * deleteRequest for the body and its MD5 header. removeObjects hands the raw reply back, while
 * removeObjectsInBatches passes each reply to batchFailures and throws one DeleteObjectsError
 * after the last batch. Names are validated before a request is built, except in
 * getReadTestObject, where readTestObject has done it. The coroutines take their arguments by
 * value because references could dangle while a request is pending.
 */
#include "storage/S3BucketOperations.h"

#include "storage/S3XmlReader.h"
#include "storage/S3XmlReplies.h"

#include <openssl/evp.h>

namespace tessary {

namespace {

// Failures of this many keys are named in the message; the rest only counted.
constexpr qsizetype keysNamedInMessage = 5;

const QString xmlContentType = QStringLiteral("application/xml");

// The code wins over the message when both are present, so key a.txt with code AccessDenied reads
// "a.txt (AccessDenied)". With neither it reads "a.txt (refused)", and a missing key shows as "?".
QString describe(const DeleteObjectError& failure)
{
    // Both values go into a single arg call, so a key that itself contains "%2" is not substituted
    // again.
    return QStringLiteral("%1 (%2)").arg(failure.key.value_or(QStringLiteral("?")),
                                         failure.code.value_or(failure.message.value_or(QStringLiteral("refused"))));
}

// With 7 failures the text counts 7, names the first five and ends in " and 2 more"; with exactly
// 5 there is no such ending.
QString failuresMessage(const QList<DeleteObjectError>& failures)
{
    QStringList named;
    for (qsizetype i = 0; i < failures.size() && i < keysNamedInMessage; ++i)
        named.append(describe(failures[i]));
    // The joined names are inserted last, so percent signs in keys are not taken for placeholders
    // by a later arg call.
    QString message = QStringLiteral("Failed to delete %1 object(s): %2").arg(failures.size()).arg(named.join(QStringLiteral(", ")));
    if (failures.size() > keysNamedInMessage)
        message += QStringLiteral(" and %1 more").arg(failures.size() - keysNamedInMessage);
    return message;
}

S3RequestOptions deleteRequest(const QString& bucket, const DeleteObjectsRequest& request)
{
    // Serialized once, because the digest and the body must cover the very same bytes or the
    // server rejects the request.
    const QByteArray body = request.toXml();
    S3RequestOptions options;
    options.method = QStringLiteral("POST");
    options.bucket = bucket;
    options.resource = QStringLiteral("delete");
    options.headers.set(QStringLiteral("Content-MD5"), bodyDigestBase64(body));
    options.body = S3Body::fromBytes(body, xmlContentType);
    return options;
}

// Repeats one refusal for each key, so a batch refused as a whole is counted key by key like
// single failures.
QList<DeleteObjectError> refusedBatch(const QStringList& keys, const std::optional<QString>& code,
                                      const std::optional<QString>& message)
{
    QList<DeleteObjectError> failures;
    for (const QString& key : keys)
        failures.append(DeleteObjectError{key, std::nullopt, code, message});
    return failures;
}

// The keys of one batch that were not deleted, from its reply.
QList<DeleteObjectError> batchFailures(const QStringList& keys, const S3Response& response)
{
    try {
        // A bad status becomes failure entries here instead of an exception, which lets
        // removeObjectsInBatches go on with the next batch. Errors thrown while sending happen
        // outside this function and do end the loop.
        checkResponse(response, 200);
    } catch (const S3ResponseError& error) {
        // A reply without an error code is identified by its status, so a bare 503 is reported
        // with the code "503".
        const std::optional<QString> code =
            error.code().isEmpty() ? std::optional<QString>(QString::number(error.status())) : error.code();
        return refusedBatch(keys, code, error.message());
    } catch (const SorviError& error) { // an error body that is not S3's XML
        return refusedBatch(keys, QString::number(response.statusCode), error.message());
    }
    // Status 200 does not mean that every key was deleted: S3 reports refusals of single keys as
    // Error entries inside the body.
    QList<DeleteObjectError> errors;
    try {
        errors = parseDeleteObjectErrors(response.bodyBytes);
    } catch (const S3XmlError& error) {
        // Nothing tells which keys went: none of them counts as deleted.
        return refusedBatch(keys, std::nullopt, QString::fromStdString(error.what()));
    }
    QList<DeleteObjectError> failures;
    for (const DeleteObjectError& error : errors) {
        // An entry without a key cannot be pinned to one object, so it is spread over the batch:
        // for 3 keys it adds 3 failures.
        if (error.key)
            failures.append(error);
        else // the whole request was refused
            failures.append(refusedBatch(keys, error.code, error.message));
    }
    return failures;
}

} // namespace

// The base class is initialized before the member, so the message is built from the list before
// the list is moved away.
DeleteObjectsError::DeleteObjectsError(QList<DeleteObjectError> failures)
    : SorviError(failuresMessage(failures)), failures_(std::move(failures))
{
}

// Encodes the raw digest bytes, not their hexadecimal text, as Content-MD5 requires: MD5's 16
// bytes become 24 characters.
QString bodyDigestBase64(const QByteArray& body)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_Digest returns 1 on success and writes the real digest size to length; only that many
    // bytes of the larger buffer are encoded.
    if (EVP_Digest(body.constData(), static_cast<size_t>(body.size()), digest, &length, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toBase64());
}

// Being a coroutine, it reports a bad bucket name or too many entries when the task is awaited,
// not at the call.
QCoro::Task<S3Response> removeObjects(S3Client client, QString bucket, QList<DeleteObjectEntry> entries)
{
    validateBucketName(bucket);
    if (entries.size() > maxKeysPerDelete)
        throw RemoveObjectsLimitError();
    // The second field asks for a quiet reply, in which S3 lists only the keys it failed to
    // delete.
    S3RequestOptions options = deleteRequest(bucket, DeleteObjectsRequest{entries, true});
    const S3Response response = co_await client.sendRequest(std::move(options));
    // Only the status is judged here; Error entries in a 200 reply do not throw.
    checkResponse(response, 200);
    co_return response;
}

// Batches go out one after the other: 2500 keys make requests of 1000, 1000 and 500. An empty list
// sends nothing and succeeds, though the bucket name is still checked.
QCoro::Task<> removeObjectsInBatches(S3Client client, QString bucket, QStringList keys, std::optional<bool> quiet)
{
    validateBucketName(bucket);
    QList<DeleteObjectError> failures;
    for (const QStringList& batch : splitIntoBatches(keys)) {
        DeleteObjectsRequest request{{}, quiet};
        for (const QString& key : batch)
            request.entries.append(DeleteObjectEntry{key, std::nullopt});
        S3RequestOptions options = deleteRequest(bucket, request);
        const S3Response response = co_await client.sendRequest(std::move(options));
        // Collected rather than thrown at once, so that a failure in one batch does not keep later
        // keys from being deleted.
        failures.append(batchFailures(batch, response));
    }
    if (!failures.isEmpty())
        throw DeleteObjectsError(failures);
}

QCoro::Task<> removeObject(S3Client client, QString bucket, QString object)
{
    validateBucketName(bucket);
    validateObjectName(object);
    S3RequestOptions options;
    options.method = QStringLiteral("DELETE");
    options.bucket = bucket;
    options.object = object;
    const S3Response response = co_await client.sendRequest(std::move(options));
    // S3 answers 204 for a key that does not exist as well, so removing an absent object succeeds.
    checkResponse(response, 204);
}

QCoro::Task<bool> objectExists(S3Client client, QString bucket, QString object)
{
    validateBucketName(bucket);
    validateObjectName(object);
    S3RequestOptions options;
    options.method = QStringLiteral("HEAD");
    options.bucket = bucket;
    options.object = object;
    const S3Response response = co_await client.sendRequest(std::move(options));
    // Tested before checkResponse, which would throw for a 404. A HEAD reply has no body to tell
    // the cases apart, so a missing bucket also gives false.
    if (response.statusCode == 404)
        co_return false;
    checkResponse(response, 200);
    co_return true;
}

// Matches the domain anywhere in the endpoint and in any letter case, so an account name in front
// of it does not matter.
std::optional<bool> deleteQuietForEndpoint(const QString& endpoint)
{
    if (endpoint.contains(QLatin1String(r2EndpointDomain), Qt::CaseInsensitive))
        return std::nullopt;
    return true;
}

// The profile decides only the Quiet element; the address and keys come from the client, so both
// must belong to the same storage.
QCoro::Task<> deleteObjectsForProfile(S3Client client, StorageProfile profile, QString bucket, QStringList keys)
{
    co_await removeObjectsInBatches(std::move(client), std::move(bucket), std::move(keys),
                                    deleteQuietForEndpoint(profile.endpoint));
}

// For bucket "photos", key "a+b/c#1.txt" and version "v1" the result is
// "photos/a%2Bb/c%231.txt?versionId=v1".
QString copySource(const QString& sourceBucket, const QString& sourceKey, const std::optional<QString>& sourceVersionId)
{
    // Strictly encoded: servers decode this header, so a raw "+", "%", "?" or "#" in a key would
    // name another object (or a query) than the one meant.
    QStringList segments;
    // split keeps empty parts, so a key such as "a//b/" gets back all its slashes when the
    // segments are joined.
    for (const QString& segment : sourceKey.split(QLatin1Char('/')))
        segments.append(QString::fromLatin1(encodeQueryComponent(segment)));
    QString source = QString::fromLatin1(encodeQueryComponent(sourceBucket)) + QLatin1Char('/')
        + segments.join(QLatin1Char('/'));
    if (sourceVersionId)
        source += QStringLiteral("?versionId=") + *sourceVersionId;
    return source;
}

QCoro::Task<CopyObjectResult> copyObject(S3Client client, QString bucket, QString object, QString sourceBucket,
                                         QString sourceKey, std::optional<QString> sourceVersionId)
{
    validateBucketName(bucket);
    validateObjectName(object);
    validateBucketName(sourceBucket);
    validateObjectName(sourceKey);
    S3RequestOptions options;
    options.method = QStringLiteral("PUT");
    options.bucket = bucket;
    options.object = object;
    // The source travels in this header and the request has no body; bucket and object above name
    // the destination.
    options.headers.set(QStringLiteral("x-amz-copy-source"), copySource(sourceBucket, sourceKey, sourceVersionId));
    const S3Response response = co_await client.sendRequest(std::move(options));
    // No exact status is expected: anything below 400 goes on to the parsing of the body.
    checkResponse(response);
    CopyObjectResult result = parseCopyObjectResult(response.bodyBytes);
    // S3 reports the new copy's version id in a header, not in the XML. Without the header the
    // parsed result is left as it is.
    const QString versionId = response.headers.value(QStringLiteral("x-amz-version-id"));
    if (!versionId.isEmpty())
        result.versionId = versionId;
    co_return result;
}

// Browsers hide most response headers from scripts unless ExposeHeader lists them, so a metadata
// header that web code must read needs an entry here. Preflight answers may be cached for 3600
// seconds, one hour.
QByteArray corsConfiguration()
{
    // A raw string: its indentation and final newline are part of the bytes that are sent and
    // digested.
    return QByteArrayLiteral(R"(<CORSConfiguration xmlns="http://s3.amazonaws.com/doc/2006-03-01/">
  <CORSRule>
    <ID>Tessary</ID>
    <AllowedOrigin>*</AllowedOrigin>
    <AllowedMethod>GET</AllowedMethod>
    <AllowedMethod>HEAD</AllowedMethod>
    <AllowedMethod>POST</AllowedMethod>
    <AllowedMethod>PUT</AllowedMethod>
    <AllowedMethod>DELETE</AllowedMethod>
    <MaxAgeSeconds>3600</MaxAgeSeconds>
    <ExposeHeader>etag</ExposeHeader>
    <ExposeHeader>x-amz-meta-x-amz-key</ExposeHeader>
    <ExposeHeader>x-amz-meta-x-amz-iv</ExposeHeader>
    <ExposeHeader>x-amz-meta-x-amz-cek-alg</ExposeHeader>
    <ExposeHeader>x-amz-meta-x-amz-wrap-alg</ExposeHeader>
    <ExposeHeader>x-amz-meta-x-amz-key-v2</ExposeHeader>
    <ExposeHeader>x-amz-meta-x-amz-tag-len</ExposeHeader>
    <ExposeHeader>x-amz-meta-x-amz-unencrypted-content-length</ExposeHeader>
    <ExposeHeader>x-amz-version-id</ExposeHeader>
    <ExposeHeader>x-amz-meta-key</ExposeHeader>
    <ExposeHeader>x-amz-meta-iv</ExposeHeader>
    <ExposeHeader>x-amz-meta-chunk</ExposeHeader>
    <ExposeHeader>x-amz-meta-cek-alg</ExposeHeader>
    <ExposeHeader>x-amz-meta-tessary</ExposeHeader>
    <AllowedHeader>*</AllowedHeader>
  </CORSRule>
</CORSConfiguration>
)");
}

// S3 replaces a bucket's whole CORS configuration with the one sent, so rules set there by others
// are lost.
QCoro::Task<> putBucketCors(S3Client client, QString bucket)
{
    validateBucketName(bucket);
    const QByteArray body = corsConfiguration();
    S3RequestOptions options;
    options.method = QStringLiteral("PUT");
    options.bucket = bucket;
    options.resource = QStringLiteral("cors");
    options.headers.set(QStringLiteral("Content-MD5"), bodyDigestBase64(body));
    options.body = S3Body::fromBytes(body, xmlContentType);
    const S3Response response = co_await client.sendRequest(std::move(options));
    checkResponse(response, 200);
}

QCoro::Task<std::optional<QString>> getBucketVersioning(S3Client client, QString bucket)
{
    validateBucketName(bucket);
    S3RequestOptions options;
    options.bucket = bucket;
    options.resource = QStringLiteral("versioning");
    const S3Response response = co_await client.sendRequest(std::move(options));
    checkResponse(response, 200);
    co_return parseBucketVersioningStatus(response.bodyBytes);
}

// Any one of the three signs is enough: a 400 with the code NotImplemented counts, a 403 with
// AccessDenied does not.
bool isNotImplemented(const S3ResponseError& error)
{
    return error.status() == 501 || error.status() == 405 || error.code() == QLatin1String("NotImplemented");
}

QCoro::Task<ObjectByteStream> readTestObject(S3Client client, QString bucket)
{
    validateBucketName(bucket);
    validateObjectName(QLatin1String(bucketReadTestObject));
    S3StreamedResponse response = co_await getReadTestObject(client.transport(), bucket);
    // On any other status this reads the body and throws, so the return below is reached only with
    // a 200 whose body is still unread.
    co_await expectStatus(response, 200);
    co_return response;
}

// The transport is taken by value so that it stays alive in this coroutine until the reply
// arrives.
QCoro::Task<S3StreamedResponse> getReadTestObject(S3Transport transport, QString bucket)
{
    S3RequestOptions options;
    options.bucket = bucket;
    options.object = QLatin1String(bucketReadTestObject);
    co_return co_await transport.signRequest(std::move(options));
}

} // namespace tessary
