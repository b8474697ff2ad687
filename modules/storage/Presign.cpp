/*
 * Produces URLs that carry their own signature. The GET and PUT helpers only fix the method and
 * hand over to presignedUrl, which checks its arguments, has the client's transport build the
 * request and passes that to presignV4 together with the client's keys, its region and the current
 * UTC time.
 */
#include "storage/Presign.h"

#include "platform/Clock.h"
#include "storage/SigV4.h"

namespace tessary {

QByteArray presignedUrl(const S3Client& client, const QString& method, const QString& bucket,
                        const QString& object, qint64 expiresSeconds, const S3Headers& headers)
{
    validateBucketName(bucket);
    validateObjectName(object);
    // Stops negative values only: 0 and values above 604800 pass this check and reach presignV4
    // unchanged, so its errors cover those two cases.
    if (expiresSeconds < 0)
        throw InvalidExpireValueError(expiresSeconds);
    if (!client.region())
        throw SorviError(QStringLiteral("Presigning needs the profile's region"));
    const QDateTime date = Clock::now().toUTC();

    S3RequestOptions options;
    options.method = method;
    options.bucket = bucket;
    options.object = object;
    options.headers = headers;
    const S3Request request = client.transport().buildRequest(options);
    const S3ClientSettings& settings = client.settings();
    return presignV4(request, {settings.accessKey, settings.secretKey, settings.sessionToken}, *client.region(), date,
                     expiresSeconds);
}

QByteArray presignedGetObject(const S3Client& client, const QString& bucket, const QString& object,
                              qint64 expiresSeconds)
{
    return presignedUrl(client, QStringLiteral("GET"), bucket, object, expiresSeconds);
}

QByteArray presignedPutObject(const S3Client& client, const QString& bucket, const QString& object,
                              qint64 expiresSeconds, const S3Headers& headers)
{
    return presignedUrl(client, QStringLiteral("PUT"), bucket, object, expiresSeconds, headers);
}

} // namespace tessary
