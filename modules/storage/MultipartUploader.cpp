/*
 * Sends a stream of buffers to S3 as one object, and holds the free functions for the requests,
 * part sizes and headers around that. addStream hands each buffer to addBuffer, which either puts
 * a short first buffer as the whole object or opens a multipart upload on first need and stores
 * the buffer as the next part. The upload id, the part counter and the list of completed parts
 * carry the state from there to close, which must run after addStream has finished and turns the
 * list into the completion request. A cancellation in either step ends in abortAfterCancel.
 */
#include "storage/MultipartUploader.h"

#include "platform/Logger.h"
#include "storage/ObjectUploadError.h"
#include "storage/S3BucketOperations.h"
#include "storage/S3Listings.h"
#include "storage/S3XmlReplies.h"

#include <stdexcept>

namespace tessary {

namespace {

const QString uploadIdQuery = QStringLiteral("uploadId");

// None both for a missing header and for one that is empty once unquoted, so a value returned from
// here is never an empty string.
std::optional<QString> replyETag(const S3Response& response)
{
    const auto found = response.headers.constFind(QStringLiteral("etag"));
    if (found == response.headers.cend() || unquoteEtag(*found).isEmpty())
        return std::nullopt;
    return unquoteEtag(*found);
}

// A request on one object; the bucket and object names are checked before anything is sent.
S3RequestOptions objectRequest(const QString& method, const QString& bucket, const QString& object)
{
    validateBucketName(bucket);
    validateObjectName(object);
    S3RequestOptions options;
    options.method = method;
    options.bucket = bucket;
    options.object = object;
    return options;
}

} // namespace

MultipartUploader::MultipartUploader(S3Client client, QString bucket, QString object, qint64 partSize,
                                     S3Headers metadata, std::function<void(qint64)> onProgress,
                                     std::shared_ptr<S3CancelToken> cancelToken, bool canResume)
    : client_(std::move(client))
    , bucket_(std::move(bucket))
    , object_(std::move(object))
    , partSize_(partSize)
    , metadata_(std::move(metadata))
    , onProgress_(std::move(onProgress))
    , cancelToken_(std::move(cancelToken))
    , canResume_(canResume)
{
    // With a size of zero or less, the test for a short first buffer in addBuffer could never
    // hold, and even an empty object would open a multipart upload.
    if (partSize < 1)
        throw std::invalid_argument("A part size must be at least 1 byte");
}

QCoro::Task<> MultipartUploader::addStream(QCoro::AsyncGenerator<QByteArray> buffers)
{
    // C++ does not allow co_await inside a catch handler, so the handler only sets this flag and
    // the abort is awaited after it.
    bool cancelled = false;
    try {
        auto it = co_await buffers.begin();
        while (it != buffers.end()) {
            // Taken out of the stream, so only this part is held while the next one is read.
            QByteArray buffer = std::move(*it);
            // False means the object is already stored whole, so the loop ends without reading the
            // stream further.
            if (!co_await addBuffer(std::move(buffer)))
                co_return;
            co_await ++it;
        }
    } catch (const RequestCancelledError&) {
        cancelled = true;
    }
    if (cancelled)
        co_await abortAfterCancel();
}

QCoro::Task<> MultipartUploader::abortAfterCancel()
{
    // The owner gave the upload up: leave no parts behind on the server.
    if (uploadId_) {
        instanceLogger().info("Upload of " + object_ + " cancelled, aborting its multipart upload");
        // A failed abort is only logged, so the caller still sees the cancellation and not this
        // second error. The abort gets no cancel token, so the token that stopped the upload
        // cannot stop the cleanup too.
        try {
            co_await abortMultipartUpload(client_, bucket_, object_, *uploadId_);
        } catch (const std::exception& error) {
            instanceLogger().warning("Aborting the multipart upload of " + object_ + " failed", QString::fromUtf8(error.what()));
        }
    }
    throw RequestCancelledError();
}

S3Headers MultipartUploader::partHeaders(const QByteArray& buffer, const std::optional<QByteArray>& md5) const
{
    S3Headers headers{{QStringLiteral("Content-Length"), QString::number(buffer.size())}};
    // Hashing is skipped when the client does not send the digest, and a digest already taken for
    // the resume check is reused instead of reading the buffer twice.
    if (client_.transport().sendPartMd5())
        headers.set(QStringLiteral("Content-MD5"), QString::fromLatin1((md5 ? *md5 : md5Digest(buffer)).toBase64()));
    return headers;
}

QCoro::Task<bool> MultipartUploader::addBuffer(QByteArray buffer)
{
    // Only the first buffer can take this way: with a part size of 5 MiB, a first buffer of 3 MiB
    // goes as one PUT, while one of exactly 5 MiB starts a multipart upload. A short buffer later
    // on is simply the last part.
    if (nextPartNumber_ == 1 && buffer.size() < partSize_) {
        co_await putWholeObject(buffer, partHeaders(buffer));
        co_return false;
    }
    if (!uploadId_)
        co_await startOrContinueUpload();

    // Numbers start at 1 and rise by one per buffer, skipped parts included, so the same content
    // cut at the same part size meets the same stored parts on a resume.
    const int number = nextPartNumber_++;
    const auto existing = existingParts_.constFind(number);
    std::optional<QByteArray> md5;
    if (canResume_ && existing != existingParts_.cend() && existing->eTag) {
        // The same digest goes into the part's Content-MD5 when it has to be sent after all.
        md5 = md5Digest(buffer);
        // Both sides are lower-case hex without quotes. A stored ETag that is not the plain MD5 of
        // the part does not match, and the part is sent again under its number.
        if (*existing->eTag == QString::fromLatin1(md5->toHex())) {
            completedParts_.append({CompletedPart{*existing->eTag, number}, existing->size});
            // Set to zero and not cleared, because reportUploadProgress stays silent without a
            // value and a resumed upload may skip parts before it has sent any.
            bytesInFlight_ = 0;
            reportUploadProgress();
            co_return true;
        }
    }
    const QString eTag = co_await uploadPart(buffer, number, partHeaders(buffer, md5));
    completedParts_.append({CompletedPart{eTag, number}, buffer.size()});
    // The part now counts through completedParts_, so leaving its bytes here would count them
    // twice.
    bytesInFlight_ = 0;
    co_return true;
}

QCoro::Task<> MultipartUploader::startOrContinueUpload()
{
    uploadId_ = co_await findExistingUploadId(client_, bucket_, object_);
    if (!uploadId_) {
        uploadId_ = co_await initiateMultipartUpload(client_, bucket_, object_, metadata_, cancelToken_);
        co_return;
    }
    instanceLogger().info("Continuing the unfinished multipart upload of " + object_);
    // existingParts_ stays empty here, so each part is sent again; S3 replaces a stored part when
    // its number is uploaded once more.
    if (!canResume_)
        co_return;
    QCORO_FOREACH(const UploadedPart& part, listAllParts(client_, bucket_, object_, *uploadId_)) {
        existingParts_.insert(part.partNumber, part);
    }
}

// Needs uploadId_ to be set, which addBuffer ensures by calling startOrContinueUpload first.
QCoro::Task<QString> MultipartUploader::uploadPart(const QByteArray& buffer, int partNumber, const S3Headers& headers)
{
    S3RequestOptions options;
    options.method = QStringLiteral("PUT");
    options.bucket = bucket_;
    options.object = object_;
    options.queries = {{QStringLiteral("partNumber"), QString::number(partNumber)}, {uploadIdQuery, *uploadId_}};
    options.headers = headers;
    options.body = S3Body::fromBytes(buffer);
    // The callback holds this, so the uploader must outlive the request. It assigns the count
    // instead of adding, as sent is the running total for this part.
    options.onProgress = [this](qint64 sent) {
        bytesInFlight_ = sent;
        reportUploadProgress();
    };
    options.cancelToken = cancelToken_;
    const S3Response response = co_await client_.sendRequest(std::move(options));
    checkResponse(response);
    const std::optional<QString> eTag = replyETag(response);
    // The completion request names each part by number and ETag, so a part without one could not
    // be listed.
    if (!eTag)
        throw ObjectUploadError("The reply to part " + QString::number(partNumber) + " carries no ETag");
    co_return *eTag;
}

// Leaves uploadId_ and completedParts_ untouched, which is why close returns none afterwards.
QCoro::Task<> MultipartUploader::putWholeObject(const QByteArray& buffer, const S3Headers& partHeaders)
{
    // The object's metadata goes with it: without a multipart upload there is no initiation.
    S3RequestOptions options;
    options.method = QStringLiteral("PUT");
    options.bucket = bucket_;
    options.object = object_;
    options.headers = metadata_;
    for (const auto& [name, value] : partHeaders.entries())
        options.headers.set(name, value);
    options.body = S3Body::fromBytes(buffer);
    options.onProgress = [this](qint64 sent) {
        bytesInFlight_ = sent;
        reportUploadProgress();
    };
    options.cancelToken = cancelToken_;
    checkResponse(co_await client_.sendRequest(std::move(options)));
}

void MultipartUploader::reportUploadProgress() const
{
    if (!onProgress_ || !bytesInFlight_)
        return;
    // With two stored parts of 5 MiB and 1 MiB of the third sent, the callback gets 11 MiB.
    qint64 stored = 0;
    for (const auto& part : completedParts_)
        stored += part.second;
    onProgress_(stored + *bytesInFlight_);
}

QCoro::Task<std::optional<QString>> MultipartUploader::close()
{
    if (!uploadId_)
        co_return std::nullopt;
    // Parts were appended as their numbers rose, so the list is already in the ascending order S3
    // demands.
    QList<CompletedPart> parts;
    for (const auto& part : completedParts_)
        parts.append(part.first);
    bool cancelled = false;
    try {
        co_return co_await completeMultipartUpload(client_, bucket_, object_, *uploadId_, parts, cancelToken_);
    } catch (const RequestCancelledError&) {
        cancelled = true;
    }
    if (cancelled)
        co_await abortAfterCancel();
    // Not reached after a cancellation, since abortAfterCancel always throws.
    co_return std::nullopt;
}

// The arguments are taken by value so that they live in the coroutine's own frame while the
// request is pending.
QCoro::Task<QString> initiateMultipartUpload(S3Client client, QString bucket, QString object, S3Headers headers,
                                             std::shared_ptr<S3CancelToken> cancelToken)
{
    S3RequestOptions options = objectRequest(QStringLiteral("POST"), bucket, object);
    options.resource = QStringLiteral("uploads");
    options.headers = std::move(headers);
    options.cancelToken = std::move(cancelToken);
    const S3Response response = co_await client.sendRequest(std::move(options));
    checkResponse(response, 200);
    co_return parseUploadId(response.bodyBytes);
}

QByteArray completeMultipartUploadBody(const QList<CompletedPart>& parts)
{
    QString body = QStringLiteral("<CompleteMultipartUpload>");
    for (const CompletedPart& part : parts)
        body += part.toXml();
    body += QStringLiteral("</CompleteMultipartUpload>");
    return body.toUtf8();
}

QCoro::Task<QString> completeMultipartUpload(S3Client client, QString bucket, QString object, QString uploadId,
                                             QList<CompletedPart> parts, std::shared_ptr<S3CancelToken> cancelToken)
{
    S3RequestOptions options = objectRequest(QStringLiteral("POST"), bucket, object);
    options.queries = {{uploadIdQuery, uploadId}};
    options.body = S3Body::fromBytes(completeMultipartUploadBody(parts), QStringLiteral("application/xml"));
    options.cancelToken = std::move(cancelToken);
    const S3Response response = co_await client.sendRequest(std::move(options));
    checkResponse(response, 200);
    // S3 may answer 200 and still fail the completion, with an Error document as the body.
    const CompleteMultipartUploadReply reply = parseCompleteMultipartUpload(response.bodyBytes);
    if (reply.error) {
        const Error& error = *reply.error;
        // Takes the first text available: with an empty message and the code InternalError, the
        // exception reads InternalError. It also carries the status of the reply, which is 200
        // here.
        const QString message = error.message && !error.message->isEmpty() ? *error.message
            : error.code                                                    ? *error.code
                                                 : QStringLiteral("The upload could not be completed");
        throw S3ResponseError(message, response.statusCode, error);
    }
    co_return reply.eTag;
}

QCoro::Task<> abortMultipartUpload(S3Client client, QString bucket, QString object, QString uploadId)
{
    S3RequestOptions options = objectRequest(QStringLiteral("DELETE"), bucket, object);
    options.queries = {{uploadIdQuery, uploadId}};
    checkResponse(co_await client.sendRequest(std::move(options)), 204);
}

qint64 calculatePartSize(qint64 size)
{
    if (size > S3Client::maxObjectSize)
        throw std::invalid_argument("size should not be more than " + std::to_string(S3Client::maxObjectSize));
    qint64 partSize = S3Client::partSize;
    // An exact fit grows as well: 10,000 parts of 16 MiB hold 160,000 MiB, and a size of just that
    // moves on to the next step. Each step adds another 160,000 MiB of room, and the size check
    // above keeps the loop short.
    while (partSize * maxUploadParts <= size)
        partSize += 16LL * 1024 * 1024;
    return partSize;
}

S3Headers buildUploadHeaders(const S3Headers& metadata)
{
    static const QStringList kept = {
        QStringLiteral("content-type"),        QStringLiteral("cache-control"),
        QStringLiteral("content-encoding"),    QStringLiteral("content-disposition"),
        QStringLiteral("content-language"),    QStringLiteral("x-amz-website-redirect-location"),
        QStringLiteral("x-amz-acl"),           QStringLiteral("x-amz-server-side-encryption"),
        QStringLiteral("x-amz-storage-class"),
    };
    S3Headers headers;
    for (const auto& [name, value] : metadata.entries()) {
        const QString lower = name.toLower();
        // Names are compared in lower case but sent as the caller wrote them: Content-Type stays
        // as it is, and Owner becomes x-amz-meta-Owner. A name that already has the prefix does
        // not get it twice.
        const bool keep = lower.startsWith(QLatin1String("x-amz-meta-"))
            || lower.startsWith(QLatin1String("x-amz-server-side-encryption-")) || kept.contains(lower);
        headers.set(keep ? name : "x-amz-meta-" + name, value);
    }
    return headers;
}

QByteArray md5Digest(const QByteArray& data)
{
    // Decodes the Base64 form back to raw bytes, so the three MD5 helpers share one digest routine
    // and cannot disagree.
    return QByteArray::fromBase64(bodyDigestBase64(data).toLatin1());
}

QString md5Base64(const QByteArray& data)
{
    return bodyDigestBase64(data);
}

QString md5Hex(const QByteArray& data)
{
    return QString::fromLatin1(md5Digest(data).toHex());
}

} // namespace tessary
