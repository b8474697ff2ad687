/*
 * Decides whether an object already in the bucket equals what uploading a local file would store.
 * The cheap checks come first: a HEAD request supplies size, ETag and app version, and a mismatch
 * ends the search before the file content is read. For encrypted content the stored nonce is
 * fetched and the file is sealed again with it. The bytes are then hashed in the shape the stored
 * ETag shows, single or multipart, and the two ETags are compared.
 */
#include "transfers/StoredUploadCheck.h"

#include "crypto/EncryptingDevice.h"
#include "crypto/RcloneChunkCipher.h"
#include "storage/S3ClientFactory.h"

#include <QCryptographicHash>
#include <QFile>

namespace tessary {

namespace {

// What the HEAD response tells about an object. appVersion stays empty when the metadata header is
// missing, and an empty optional differs from whatever version is expected.
struct StoredObject {
    qint64 size = 0;
    QString eTag; // lower case, without quotes
    std::optional<QString> appVersion;
};

QCoro::Task<std::optional<StoredObject>> headObject(const S3Client& client, const StorageProfile& profile,
                                                    const QString& objectKey)
{
    S3RequestOptions options;
    options.method = QStringLiteral("HEAD");
    options.bucket = profile.bucketName;
    options.object = objectKey;
    const S3Response response = co_await client.sendRequest(std::move(options));
    // Tested before checkResponse, since a missing object is an ordinary answer here and not a
    // request failure.
    if (response.statusCode == 404)
        co_return std::nullopt;
    checkResponse(response, 200);
    bool sized = false;
    StoredObject stored;
    // A missing or non-numeric length would convert to 0 and could pass for an empty object, so
    // success is tracked in sized.
    stored.size = response.headers.value(QStringLiteral("content-length")).toLongLong(&sized);
    if (!sized)
        co_return std::nullopt;
    QString eTag = response.headers.value(QStringLiteral("etag")).toLower();
    eTag.remove(u'"');
    stored.eTag = eTag;
    if (response.headers.contains(tessaryMetadataHeader))
        stored.appVersion = response.headers.value(tessaryMetadataHeader);
    co_return stored;
}

// The file nonce of a stored encrypted object: the bytes after its magic.
QCoro::Task<QByteArray> storedNonce(const S3Client& client, const StorageProfile& profile, const QString& objectKey)
{
    S3RequestOptions options;
    options.bucket = profile.bucketName;
    options.object = objectKey;
    // HTTP ranges include both ends, hence the minus one: with an 8-byte magic and a 32-byte
    // header this asks for bytes 8-31, which are 24 bytes.
    options.headers.set(QStringLiteral("range"), QStringLiteral("bytes=%1-%2")
                                                        .arg(RcloneChunkCipher::magicSize)
                                                        .arg(RcloneChunkCipher::headerSize - 1));
    const S3Response response = co_await client.sendRequest(std::move(options));
    // 206 is Partial Content; a 200 would mean that the range was ignored and the body is the
    // whole object.
    checkResponse(response, 206);
    co_return response.bodyBytes;
}

// The ETag a server gives these bytes when they are sent as the upload sends them: "-" and the
// part count after the MD5 of the parts' MD5s when `partSize` is set, else their MD5.
QString eTagOf(QIODevice& bytes, std::optional<qint64> partSize)
{
    QCryptographicHash whole(QCryptographicHash::Md5);
    QByteArray partDigests;
    int partCount = 0;
    // Without a part size the chunk merely sets how often the outer loop turns, because the pieces
    // all go into the one running hash.
    const qint64 chunk = partSize.value_or(uploadPartSize);
    while (!bytes.atEnd()) {
        QCryptographicHash part(QCryptographicHash::Md5);
        qint64 left = chunk;
        while (left > 0 && !bytes.atEnd()) {
            // Reads at most 1 MiB at a time, so a large part is not held in memory whole.
            const QByteArray piece = bytes.read(std::min<qint64>(left, 1 << 20));
            if (piece.isEmpty())
                return {}; // a read error: nothing matches
            left -= piece.size();
            (partSize ? part : whole).addData(piece);
        }
        if (partSize) {
            partDigests += part.result();
            ++partCount;
        }
    }
    if (!partSize)
        return QString::fromLatin1(whole.result().toHex());
    // For 12 MiB in parts of 5 MiB, the three 16-byte digests are joined to 48 bytes, hashed once
    // more, and the text ends in "-3".
    return QString::fromLatin1(QCryptographicHash::hash(partDigests, QCryptographicHash::Md5).toHex()) + u'-'
           + QString::number(partCount);
}

} // namespace

QCoro::Task<std::optional<UploadResult>> findStoredUpload(StorageProfile profile, QString objectKey, QString localFile,
                                                          QString appVersion)
{
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    const bool encrypted = profile.encryptionKey.has_value();
    const qint64 sentSize = uploadSentSize(file.size(), encrypted);
    const S3Client client = createS3Client(profile);
    const std::optional<StoredObject> stored = co_await headObject(client, profile, objectKey);
    if (!stored || stored->size != sentSize || (encrypted && stored->appVersion != appVersion))
        co_return std::nullopt;
    // Which way the upload went is read off the ETag, not chosen again: the profile's switches may
    // have changed since.
    std::optional<qint64> partSize;
    if (stored->eTag.contains(u'-'))
        partSize = multipartPartSize(sentSize);

    QString eTag;
    if (encrypted) {
        const QByteArray nonce = co_await storedNonce(client, profile, objectKey);
        if (nonce.size() != RcloneChunkCipher::nonceSize)
            co_return std::nullopt;
        // Another nonce would give other ciphertext for the same file, so the hashes are
        // comparable only when the stored one is used.
        EncryptingDevice sealed(&file, file.size(), profile.rcloneDerivedKey.bytes(), nonce);
        eTag = eTagOf(sealed, partSize);
    } else {
        eTag = eTagOf(file, partSize);
    }
    if (eTag != stored->eTag)
        co_return std::nullopt;
    co_return UploadResult{stored->eTag};
}

} // namespace tessary
