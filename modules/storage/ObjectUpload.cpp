#include "storage/ObjectUpload.h"

#include "crypto/CryptoErrors.h"
#include "crypto/EncryptingDevice.h"
#include "crypto/RcloneChunkCipher.h"
#include "platform/DeleteLater.h"
#include "platform/Platform.h"
#include "platform/SecureRandom.h"
#include "storage/MultipartUploader.h"
#include "storage/MultipartUploadStreams.h"
#include "storage/ObjectUploadSource.h"
#include "storage/PresignObjectUrl.h"
#include "storage/S3ClientFactory.h"
#include "storage/S3XmlModels.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>
#include <stdexcept>

namespace tessary {

UploadPath chooseUploadPath(qint64 plainSize, bool md5VerificationEnabled, bool multipartUploadEnabled)
{
    const bool md5Needed = md5VerificationEnabled && plainSize > singlePartLimit;
    if (md5Needed && !multipartUploadEnabled)
        throw ObjectUploadError(QStringLiteral("MD5 verification requires multipart upload to be enabled"));
    if (md5Needed || (plainSize >= multipartThreshold && multipartUploadEnabled))
        return UploadPath::multipart;
    return md5VerificationEnabled ? UploadPath::singlePutWithMd5 : UploadPath::singlePut;
}

qint64 multipartPartSize(qint64 sentSize)
{
    if (sentSize > S3Client::maxObjectSize)
        throw std::invalid_argument("size should not be more than " + std::to_string(S3Client::maxObjectSize));
    // Above 10,000 parts of 5 MiB S3 could not complete the upload; below, parts stay 5 MiB so an
    // upload resumed by an older or newer version still matches its stored parts.
    if (sentSize <= maxUploadParts * uploadPartSize)
        return uploadPartSize;
    return (sentSize + maxUploadParts - 1) / maxUploadParts;
}

qint64 uploadSentSize(qint64 plainSize, bool encrypted)
{
    return encrypted ? RcloneChunkCipher::encryptedSize(plainSize) : plainSize;
}

std::optional<int> uploadPercent(qint64 sent, qint64 total)
{
    if (total <= 0)
        return std::nullopt;
    return static_cast<int>((sent * 200 + total) / (2 * total));
}

QString guessContentType(const QString& name, const QByteArray& firstBytes)
{
    static const QString fallback = QStringLiteral("application/octet-stream");
    const QMimeDatabase database;
    // A bare extension ("jpg") is looked up as a file name with it.
    const QString fileName = name.isEmpty() || name.contains(u'.') ? name : "file." + name;
    const QMimeType type = firstBytes.isEmpty() ? database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension)
                                                : database.mimeTypeForFileNameAndData(fileName, firstBytes);
    return type.isValid() && !type.isDefault() ? type.name() : fallback;
}

namespace {

// Everything an upload reads and sends, held for its whole run.
struct PreparedUpload {
    // A request aborted mid-body may still have a read of its body queued, which must find the
    // devices alive (they go after the reply, in posting order).
    DeleteLaterPtr<QFile> file;
    DeleteLaterPtr<ObjectUploadSource> plain;
    DeleteLaterPtr<EncryptingDevice> encrypting;
    qint64 plainSize = 0;
    qint64 sentSize = 0;
    S3Headers headers;

    QIODevice* body() const { return encrypting ? static_cast<QIODevice*>(encrypting.get()) : plain.get(); }
    bool encrypted() const { return encrypting != nullptr; }
    // A failure of the source explains a broken request better than the request's own error.
    void throwIfSourceFailed() const { plain->throwIfFailed(); }
};

void sendEvent(const ObjectUploadOptions& options, const TransferEvent& event)
{
    if (options.onEvent)
        options.onEvent(event);
}

[[noreturn]] void failWithEvent(const ObjectUploadOptions& options, const QString& eventMessage,
                                const QString& thrownMessage)
{
    sendEvent(options, TransferEvent::failed(AppError(eventMessage)));
    throw ObjectUploadError(thrownMessage);
}

// The one place the stored type of an upload is decided, whichever caller starts it. Called
// before anything is read from the source.
QString contentTypeOf(const ObjectUploadOptions& options, const QString& name, QIODevice& source)
{
    if (options.contentType)
        return *options.contentType;
    // A type guessed from the plain name or bytes would tell what the ciphertext holds. rclone's
    // crypt remote stores none either, and nothing reads it back: previews take the kind of an
    // encrypted file from its decrypted name.
    if (options.profile.encryptionKey)
        return QStringLiteral("application/octet-stream");
    return guessContentType(name, source.peek(8));
}

PreparedUpload prepareUpload(const ObjectUploadOptions& options)
{
    if (!options.file && !options.stream)
        throw ObjectUploadError(QStringLiteral("You need to specify at least file or stream"));
    if (options.file && options.stream)
        throw ObjectUploadError(QStringLiteral("You need to specify either file or stream"));
    if (options.file && !Platform::supportsLocalFiles())
        throw ObjectUploadError(QStringLiteral("Web only supports inputBytes"));

    PreparedUpload upload;
    QIODevice* source = options.stream;
    QString name;
    if (options.file) {
        upload.file.reset(new QFile(*options.file));
        if (!upload.file->open(QIODevice::ReadOnly))
            throw ObjectUploadError("Cannot open " + *options.file + " for upload: " + upload.file->errorString());
        source = upload.file.get();
        name = stripLeadingDots(QFileInfo(*options.file).suffix()).toLower();
        upload.plainSize = upload.file->size();
    } else {
        if (!options.streamName || !options.streamSize)
            throw ObjectUploadError(QStringLiteral("A stream upload needs streamName and streamSize"));
        if (!options.stream->isReadable())
            throw ObjectUploadError(QStringLiteral("The stream to upload is not open for reading"));
        name = *options.streamName;
        upload.plainSize = *options.streamSize;
    }
    const QString contentType = contentTypeOf(options, name, *source);
    upload.plain.reset(new ObjectUploadSource(source, upload.plainSize));
    if (upload.plainSize == 0) {
        // An empty body is never read by the request, so the check for a longer source runs here.
        char probe = 0;
        upload.plain->read(&probe, 1);
        upload.plain->throwIfFailed();
    }
    if (options.profile.encryptionKey) {
        if (!options.profile.hasDerivedKey())
            throw MissingEncryptionKeyError(QStringLiteral("The profile has no derived encryption key"));
        if (!options.metadataHeaderValue)
            throw ObjectUploadError("An encrypted upload needs its " + tessaryMetadataHeader + " value");
        upload.encrypting.reset(new EncryptingDevice(upload.plain.get(), upload.plainSize,
                                                     options.profile.rcloneDerivedKey.bytes(),
                                                     SecureRandom::bytes(RcloneChunkCipher::nonceSize)));
        upload.headers.set(tessaryMetadataHeader, *options.metadataHeaderValue);
    }
    upload.sentSize = uploadSentSize(upload.plainSize, upload.encrypted());
    upload.headers.set(QStringLiteral("content-length"), QString::number(upload.sentSize));
    upload.headers.set(QStringLiteral("content-type"), contentType);
    return upload;
}

QCoro::Task<UploadResult> uploadInParts(const ObjectUploadOptions& options, PreparedUpload& upload)
{
    // With MD5 verification every part is checked by the server, not only small objects.
    const S3Client client =
        createS3Client(options.profile, std::nullopt, options.profile.md5VerificationEnabled.value_or(false));
    const qint64 partSize = multipartPartSize(upload.sentSize);
    const qint64 total = upload.sentSize;
    auto progress = [&options, total](qint64 bytes) {
        sendEvent(options, TransferEvent::progress(uploadPercent(bytes, total)));
    };
    // Encrypted parts differ on every run (a new file nonce): only the upload id is reused.
    MultipartUploader uploader(client, options.profile.bucketName, options.objectKey, partSize, upload.headers,
                               progress, options.cancelToken, !upload.encrypted());
    try {
        // A part at a time, each read straight into its own buffer.
        co_await uploader.addStream(rechunkStream(partSize, deviceChunks(upload.body(), partSize)));
    } catch (const ObjectUploadSourceError&) {
        upload.throwIfSourceFailed();
        throw;
    }
    const std::optional<QString> eTag = co_await uploader.close();
    if (!eTag)
        failWithEvent(options, QStringLiteral("Multipart upload failed"), QStringLiteral("Multipart upload failed"));
    sendEvent(options, TransferEvent::done());
    co_return UploadResult{*eTag};
}

QCoro::Task<QByteArray> readWhole(QIODevice* device)
{
    QByteArray whole;
    QCORO_FOREACH(const QByteArray& piece, deviceChunks(device)) {
        whole += piece;
    }
    co_return whole;
}

QCoro::Task<UploadResult> uploadInOnePut(const ObjectUploadOptions& options, PreparedUpload& upload,
                                         const QByteArray& presignedUrl, bool withMd5)
{
    const QString contentType = *upload.headers.value(QStringLiteral("content-type"));
    S3Body body = S3Body::fromDevice(upload.body(), upload.sentSize, contentType);
    if (withMd5) {
        // At most 5 MiB (and its cipher overhead): read whole for the digest.
        QByteArray whole;
        try {
            whole = co_await readWhole(upload.body());
        } catch (const ObjectUploadSourceError&) {
            upload.throwIfSourceFailed();
            throw;
        }
        upload.headers.set(QStringLiteral("content-md5"), md5Base64(whole));
        body = S3Body::fromBytes(std::move(whole), contentType);
    }

    // The request's own token: fired by the caller's, and by a source that turns out not to hold
    // its declared size, so such a body never completes an object.
    auto requestToken = std::make_shared<S3CancelToken>();
    if (options.cancelToken) {
        QObject::connect(options.cancelToken.get(), &S3CancelToken::cancelled, requestToken.get(),
                         &S3CancelToken::cancel);
        if (options.cancelToken->isCancelled())
            requestToken->cancel();
    }
    // Queued: the source fails inside the network stack's read of the body.
    QObject::connect(upload.plain.get(), &ObjectUploadSource::sourceFailed, requestToken.get(),
                     &S3CancelToken::cancel, Qt::QueuedConnection);

    auto progress = [&options](qint64 sent, qint64 total) {
        if (const std::optional<int> percent = uploadPercent(sent, total))
            sendEvent(options, TransferEvent::progress(percent));
    };
    S3Response response;
    try {
        response = co_await sendPutRequest(presignedUrl, upload.headers, std::move(body), progress, requestToken);
    } catch (...) {
        upload.throwIfSourceFailed();
        throw;
    }
    upload.throwIfSourceFailed();
    if (response.statusCode != 200) {
        const QString status = QString::number(response.statusCode);
        failWithEvent(options, "HTTP status code: " + status, "fileUploadPut HTTP status code: " + status);
    }
    const QString eTag = unquoteEtag(response.headers.value(QStringLiteral("etag")));
    if (eTag.isEmpty())
        throw ObjectUploadError(QStringLiteral("The upload reply carries no ETag"));
    sendEvent(options, TransferEvent::done());
    co_return UploadResult{eTag};
}

} // namespace

QCoro::Task<UploadResult> uploadObject(ObjectUploadOptions options)
{
    PreparedUpload upload = prepareUpload(options);
    // Presigned before anything is reported, so a key that cannot be signed fails without events.
    const QByteArray presignedUrl = presignObjectUrl(options.objectKey, options.metadataHeaderValue, true,
                                                     options.profile.encryptionKey, options.profile);
    sendEvent(options, TransferEvent::progress(0));
    UploadPath path = UploadPath::singlePut;
    try {
        path = chooseUploadPath(upload.plainSize, options.profile.md5VerificationEnabled.value_or(false),
                                options.profile.multipartUploadEnabled.value_or(true));
    } catch (const ObjectUploadError& refused) {
        failWithEvent(options, refused.message(), refused.message());
    }
    if (path == UploadPath::multipart)
        co_return co_await uploadInParts(options, upload);
    co_return co_await uploadInOnePut(options, upload, presignedUrl, path == UploadPath::singlePutWithMd5);
}

} // namespace tessary
