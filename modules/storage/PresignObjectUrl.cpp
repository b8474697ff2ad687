/*
 * Chooses the kind of presigned URL for an object: a GET, a plain PUT or, when an encryption key
 * is given, a PUT with the metadata header. Each call builds its own client from the profile.
 */
#include "storage/PresignObjectUrl.h"

#include "storage/Presign.h"
#include "storage/S3ClientFactory.h"

#include <stdexcept>

namespace tessary {

namespace {

constexpr qint64 putUrlExpirySeconds = 3600;
const QString metadataHeader = QStringLiteral("x-amz-meta-tessary");

} // namespace

QByteArray presignObjectUrl(const QString& objectKey, std::optional<QString> headerValue, bool isPut,
                            const std::optional<SharedSecret>& encryptionKey, const StorageProfile& profile,
                            qint64 expirySeconds)
{
    // Runs before the method is looked at, so 700000 throws for a PUT as well.
    if (expirySeconds > maxPresignExpirySeconds)
        throw std::invalid_argument("Expiry time can't be longer than maximum of 604800s");
    const StorageProfile& used = profile;
    const S3Client client = createS3Client(used);
    if (!isPut)
        return presignedGetObject(client, used.bucketName, objectKey, expirySeconds);

    // Only the key's presence matters here; its bytes are not read.
    if (!encryptionKey)
        return presignedPutObject(client, used.bucketName, objectKey, putUrlExpirySeconds);
    if (!headerValue)
        throw std::invalid_argument("An encrypted upload's URL needs its metadata header value");
    return presignedPutObject(client, used.bucketName, objectKey, putUrlExpirySeconds, {{metadataHeader, *headerValue}});
}

} // namespace tessary
