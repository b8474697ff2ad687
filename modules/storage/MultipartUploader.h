#pragma once

#include "storage/S3Client.h"
#include "storage/S3XmlModels.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace tessary {

// S3's part limit: an upload of more parts cannot be completed.
inline constexpr qint64 maxUploadParts = 10000;

// One multipart upload of one key, fed with buffers that become its parts one after the other.
// Single use. The upload id lives only on the server: an upload of the same key that failed
// earlier is found again by listing and continued; with canResume the parts already stored with
// the same content (ETag = MD5 of the new part) are not sent again.
class MultipartUploader {
public:
    // The client's sendPartMd5 puts Content-MD5 on every part. `metadata` goes with the
    // initiation (see buildUploadHeaders). `onProgress` gets the bytes stored so far plus the
    // bytes of the current part handed to the connection.
    MultipartUploader(S3Client client, QString bucket, QString object, qint64 partSize, S3Headers metadata = {},
                      std::function<void(qint64)> onProgress = {},
                      std::shared_ptr<S3CancelToken> cancelToken = {}, bool canResume = false);

    // Sends every buffer as the next part. Buffers must hold at least partSize bytes except the
    // last (rechunkStream and gatherChunks produce such streams): a first buffer shorter than
    // partSize is taken as the whole object and sent as one PUT, without a multipart upload.
    // A cancelled request aborts the server-side upload and rethrows RequestCancelledError; any
    // other failure leaves it on the server for a later resume.
    QCoro::Task<> addStream(QCoro::AsyncGenerator<QByteArray> buffers);
    // Completes the upload and returns the object's ETag, or none when no multipart upload was
    // started (nothing was added, or the object went as one PUT).
    QCoro::Task<std::optional<QString>> close();

    const std::optional<QString>& uploadId() const { return uploadId_; }
    // The parts of the upload in part-number order with their sizes.
    const QList<QPair<CompletedPart, qint64>>& completedParts() const { return completedParts_; }

private:
    // False once the buffer went as the whole object.
    QCoro::Task<bool> addBuffer(QByteArray buffer);
    QCoro::Task<> startOrContinueUpload();
    // Aborts the server-side upload (if any) and throws RequestCancelledError.
    QCoro::Task<> abortAfterCancel();
    QCoro::Task<QString> uploadPart(const QByteArray& buffer, int partNumber, const S3Headers& headers);
    QCoro::Task<> putWholeObject(const QByteArray& buffer, const S3Headers& partHeaders);
    // Content-Length, and Content-MD5 when the client sends it (from `md5` when already taken).
    S3Headers partHeaders(const QByteArray& buffer, const std::optional<QByteArray>& md5 = std::nullopt) const;
    void reportUploadProgress() const;

    S3Client client_;
    QString bucket_;
    QString object_;
    qint64 partSize_;
    S3Headers metadata_;
    std::function<void(qint64)> onProgress_;
    std::shared_ptr<S3CancelToken> cancelToken_;
    bool canResume_;
    int nextPartNumber_ = 1;
    QList<QPair<CompletedPart, qint64>> completedParts_;
    QMap<int, UploadedPart> existingParts_;
    std::optional<QString> uploadId_;
    std::optional<qint64> bytesInFlight_;
};

// POST ?uploads with the headers (metadata of the object); returns the upload id.
QCoro::Task<QString> initiateMultipartUpload(S3Client client, QString bucket, QString object, S3Headers headers,
                                             std::shared_ptr<S3CancelToken> cancelToken = {});
// POST ?uploadId with the part list; returns the object's ETag (unquoted). A 200 reply that holds
// an Error element fails with S3ResponseError carrying that error.
QCoro::Task<QString> completeMultipartUpload(S3Client client, QString bucket, QString object, QString uploadId,
                                             QList<CompletedPart> parts,
                                             std::shared_ptr<S3CancelToken> cancelToken = {});
// DELETE ?uploadId; expects 204.
QCoro::Task<> abortMultipartUpload(S3Client client, QString bucket, QString object, QString uploadId);

// The CompleteMultipartUpload body: <Part><ETag/><PartNumber/></Part> per part, in order.
QByteArray completeMultipartUploadBody(const QList<CompletedPart>& parts);

// A part size for a stream of `size` bytes: from S3Client::partSize up in steps of 16 MiB until
// 10,000 parts hold the size. Throws std::invalid_argument above S3Client::maxObjectSize.
qint64 calculatePartSize(qint64 size);

// The headers to send for caller metadata: S3's own object headers pass as they are, every other
// name becomes user metadata ("x-amz-meta-" + name).
S3Headers buildUploadHeaders(const S3Headers& metadata);

// The MD5 of a buffer: its 16 bytes, lower-case hex and Base64.
QByteArray md5Digest(const QByteArray& data);
QString md5Hex(const QByteArray& data);
QString md5Base64(const QByteArray& data);

} // namespace tessary
