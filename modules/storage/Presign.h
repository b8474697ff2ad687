#pragma once

#include "storage/S3Client.h"

#include <QByteArray>
#include <QString>

namespace tessary {

inline constexpr qint64 maxPresignExpirySeconds = 604800;

// A presigned URL of an object, signed now for the client's configured region (required).
// Throws the name validation errors, InvalidExpireValueError below 0 and InvalidExpiresError
// outside 1..604800.
QByteArray presignedUrl(const S3Client& client, const QString& method, const QString& bucket,
                        const QString& object, qint64 expiresSeconds, const S3Headers& headers = {});
QByteArray presignedGetObject(const S3Client& client, const QString& bucket, const QString& object,
                              qint64 expiresSeconds);
QByteArray presignedPutObject(const S3Client& client, const QString& bucket, const QString& object,
                              qint64 expiresSeconds, const S3Headers& headers = {});

} // namespace tessary
