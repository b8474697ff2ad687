#pragma once

#include "platform/SecretBytes.h"
#include "storage/S3Transport.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

namespace tessary {

// AWS Signature Version 4 for S3, as free functions of their inputs (the time included), so every
// step can be checked offline against published examples.

inline constexpr char sigV4Algorithm[] = "AWS4-HMAC-SHA256";
inline constexpr char unsignedPayload[] = "UNSIGNED-PAYLOAD";

struct SigV4Credentials {
    QString accessKey;
    QString secretKey;
    std::optional<QString> sessionToken;
};

// 20240305T140501Z
QString amzDate(const QDateTime& date);
// 20240305
QString shortDate(const QDateTime& date);
// 20240305/eu-central-1/s3/aws4_request
QString credentialScope(const QString& region, const QDateTime& date);

// The key chain from the secret to the signing key is held in wiping holders only: the secret's
// UTF-8 bytes go into one at once, and each step's key is wiped once the next is made.
SecretBytes signingKey(const QDateTime& date, const QString& region, const QString& secretKey);

// Every header name except authorization, content-length, content-type and user-agent, lower case,
// sorted.
QStringList signedHeaderNames(const S3Headers& headers);
// An encoded URL path in canonical form: every byte but unreserved, "%" and "/" becomes %XX.
QByteArray encodeSigV4Path(const QByteArray& path);
// The encoded query of a URL in canonical form: parameters decoded, re-encoded (space as %20),
// sorted by name and then value, "name=value" joined with "&".
QByteArray canonicalQuery(const QByteArray& query);

QByteArray canonicalRequest(const S3Request& request, const QStringList& signedHeaderNames,
                            const QString& payloadHash);
QByteArray stringToSign(const QByteArray& canonicalRequest, const QDateTime& date, const QString& region);
QString signature(const QByteArray& stringToSign, const QDateTime& date, const QString& region,
                  const QString& secretKey);

// The Authorization header value for a request whose headers already hold x-amz-date and
// x-amz-content-sha256 (the payload hash is read from there).
QString signV4(const S3Request& request, const SigV4Credentials& credentials, const QDateTime& date,
               const QString& region);

// The presigned URL text of a built request (query parameters X-Amz-*, payload unsigned).
// Throws InvalidExpiresError outside 1..604800 seconds.
QByteArray presignV4(const S3Request& request, const SigV4Credentials& credentials, const QString& region,
                     const QDateTime& date, qint64 expiresSeconds);

} // namespace tessary
