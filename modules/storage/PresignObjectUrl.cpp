#include "storage/PresignObjectUrl.h"

#include "storage/Presign.h"
#include "storage/S3ClientFactory.h"
#include "storage/S3Transport.h"

#include <stdexcept>

namespace tessary {

namespace {

constexpr qint64 putUrlExpirySeconds = 3600;
const QString metadataHeader = QStringLiteral("x-amz-meta-tessary");

// The URL with the header value as an extra first query parameter. It is not part of the
// signature: the uploader takes it out again and sends the value as the signed header.
QByteArray withHeaderValueParameter(const QByteArray& url, const QString& value)
{
    const qsizetype queryStart = url.indexOf('?');
    // "%20" for a space, never "+": a URL parser that leaves "+" alone (QUrlQuery) would hand
    // the uploader a value that no longer matches the signed header.
    return url.left(queryStart) + '?' + encodeQueryComponent(metadataHeader) + '='
        + encodeQueryComponent(value) + '&' + url.mid(queryStart + 1);
}

} // namespace

QByteArray presignObjectUrl(const QString& objectKey, std::optional<QString> headerValue, bool isPut,
                            const std::optional<SharedSecret>& encryptionKey, const StorageProfile& profile,
                            qint64 expirySeconds)
{
    if (expirySeconds > maxPresignExpirySeconds)
        throw std::invalid_argument("Expiry time can't be longer than maximum of 604800s");
    const StorageProfile& used = profile;
    const S3Client client = createS3Client(used);
    if (!isPut)
        return presignedGetObject(client, used.bucketName, objectKey, expirySeconds);

    if (!encryptionKey)
        return presignedPutObject(client, used.bucketName, objectKey, putUrlExpirySeconds);
    if (!headerValue)
        throw std::invalid_argument("An encrypted upload's URL needs its metadata header value");
    const QString value = *headerValue;
    const QByteArray url =
        presignedPutObject(client, used.bucketName, objectKey, putUrlExpirySeconds, {{metadataHeader, value}});
    return withHeaderValueParameter(url, value);
}

} // namespace tessary
