/*
 * Signs S3 requests with AWS Signature Version 4, either as an Authorization header value (signV4)
 * or as a URL that carries its own signature (presignV4). Both reduce the request to one canonical
 * text, hash it into a string to sign together with the time and scope, and sign that with a key
 * derived from the secret. The server repeats these steps, so a single differing byte makes it
 * refuse the request. The same date, region and header list must therefore be used throughout one
 * signing.
 */
#include "storage/SigV4.h"

#include "platform/Hashes.h"

#include <QTimeZone>
#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tessary {

// Converted to UTC first, since the "Z" is a literal in the format: 15:05:01 at +01:00 on 5 March
// 2024 gives "20240305T140501Z".
QString amzDate(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

// The UTC day, which can differ from the local one: 00:30 at +01:00 on 6 March gives 5 March. It
// has to match the day in amzDate.
QString shortDate(const QDateTime& date)
{
    return date.toUTC().toString(QStringLiteral("yyyyMMdd"));
}

QString credentialScope(const QString& region, const QDateTime& date)
{
    return shortDate(date) + "/" + region + "/s3/aws4_request";
}

namespace {

// The digest is written straight into the SecretBytes buffer, so no derived key passes through a
// plain QByteArray.
SecretBytes hmacSha256Key(const SecretBytes& key, QByteArrayView data)
{
    SecretBytes mac(hmacSha256Size);
    hmacSha256Into(key.view(), data, mac.data());
    return mac;
}

// "AWS4" followed by the secret's UTF-8 bytes: the first key of the chain.
SecretBytes initialKey(const QString& secretKey)
{
    static constexpr QByteArrayView prefix("AWS4");
    const SecretBytes secret = SecretBytes::fromUtf8(secretKey);
    SecretBytes key(prefix.size() + secret.size());
    std::memcpy(key.data(), prefix.data(), size_t(prefix.size()));
    // memcpy must not be given a null pointer even for zero bytes, so an empty secret is left out.
    if (!secret.isEmpty())
        std::memcpy(key.data() + prefix.size(), secret.data(), size_t(secret.size()));
    return key;
}

} // namespace

// Each step's result is the key of the next, in the order of the scope: day, region, service,
// terminator. The key is thus good for one UTC day and one region.
SecretBytes signingKey(const QDateTime& date, const QString& region, const QString& secretKey)
{
    SecretBytes key = hmacSha256Key(initialKey(secretKey), shortDate(date).toUtf8());
    key = hmacSha256Key(key, region.toUtf8());
    key = hmacSha256Key(key, "s3");
    return hmacSha256Key(key, "aws4_request");
}

QStringList signedHeaderNames(const S3Headers& headers)
{
    // Compared without regard to case: a "Content-Length" given by a caller is replaced by the
    // real body length when sent, so signing it could only break the signature.
    static const QStringList unsignedNames = {QStringLiteral("authorization"), QStringLiteral("content-length"),
                                              QStringLiteral("content-type"), QStringLiteral("user-agent")};
    QStringList names;
    for (const auto& [name, value] : headers.entries()) {
        const QString lower = name.toLower();
        if (!unsignedNames.contains(lower))
            names.append(lower);
    }
    // Sorted as the server sorts them: lower-cased names by character code.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

// Explicit ranges, so the locale cannot add letters; bytes of multi-byte UTF-8 characters fall
// outside and get encoded.
bool isUnreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == '.' || c == '~';
}

QByteArray percentEncode(const QByteArray& bytes, const char* alsoKeep)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // strchr also finds the terminating null of `alsoKeep`, so without the first test a null
        // byte would be kept raw and not written as "%00".
        if (isUnreserved(c) || (c != '\0' && std::strchr(alsoKeep, c))) {
            out.append(c);
        } else {
            // char may be signed, and a negative value would index outside `hex`. Byte 0xC3 gives
            // 12 and 3, hence "%C3".
            const auto byte = static_cast<unsigned char>(c);
            out.append('%').append(hex[byte >> 4]).append(hex[byte & 15]);
        }
    }
    return out;
}

// Canonical header value: surrounding spaces trimmed and inner runs of spaces collapsed, as the
// server does before it compares signatures.
QString canonicalHeaderValue(const QString& value)
{
    return value.simplified();
}

} // namespace

// "%" is kept because the path may already be encoded: "/a%20b" stays as it is and does not become
// "/a%2520b".
QByteArray encodeSigV4Path(const QByteArray& path)
{
    return percentEncode(path, "%/");
}

// Decodes and encodes again, so that different spellings of one query sign alike: "b=2&a=x+y&a"
// becomes "a=&a=x%20y&b=2".
QByteArray canonicalQuery(const QByteArray& query)
{
    QList<QPair<QByteArray, QByteArray>> parameters;
    for (const QByteArray& part : query.split('&')) {
        if (part.isEmpty())
            continue;
        // Only the first "=" separates name and value; later ones belong to the value and come out
        // as "%3D".
        const qsizetype equals = part.indexOf('=');
        const QByteArray rawName = equals < 0 ? part : part.left(equals);
        const QByteArray rawValue = equals < 0 ? QByteArray() : part.mid(equals + 1);
        const auto decode = [](QByteArray text) { return QByteArray::fromPercentEncoding(text.replace('+', ' ')); };
        parameters.append({percentEncode(decode(rawName), ""), percentEncode(decode(rawValue), "")});
    }
    // Every value of a repeated name is signed, ordered by name and then value, as S3 does.
    std::sort(parameters.begin(), parameters.end());
    QByteArray out;
    for (const auto& [name, value] : parameters) {
        if (!out.isEmpty())
            out.append('&');
        out.append(name).append('=').append(value);
    }
    return out;
}

QByteArray canonicalRequest(const S3Request& request, const QStringList& signedHeaderNames,
                            const QString& payloadHash)
{
    QByteArray headerLines;
    // Expects the lower-cased, sorted names of signedHeaderNames, as both the lines and the joined
    // list follow its order. Each line ends in a newline, so the one added after them leaves the
    // blank line the format demands.
    for (const QString& name : signedHeaderNames)
        headerLines += name.toUtf8() + ':' + canonicalHeaderValue(request.headers.value(name).value_or(QString())).toUtf8() + '\n';
    return request.method.toUpper().toUtf8() + '\n' + encodeSigV4Path(request.path()) + '\n'
        + canonicalQuery(request.query()) + '\n' + headerLines + '\n' + signedHeaderNames.join(';').toUtf8()
        + '\n' + payloadHash.toUtf8();
}

QByteArray stringToSign(const QByteArray& canonicalRequest, const QDateTime& date, const QString& region)
{
    return QByteArray(sigV4Algorithm) + '\n' + amzDate(date).toUtf8() + '\n' + credentialScope(region, date).toUtf8()
        + '\n' + sha256(canonicalRequest).toHex();
}

QString signature(const QByteArray& stringToSign, const QDateTime& date, const QString& region,
                  const QString& secretKey)
{
    return QString::fromLatin1(hmacSha256(signingKey(date, region, secretKey).view(), stringToSign).toHex());
}

QString signV4(const S3Request& request, const SigV4Credentials& credentials, const QDateTime& date,
               const QString& region)
{
    // Checked up front because the hash goes into the canonical text and the server takes it from
    // this header. A missing one is a mistake in the calling code, hence logic_error.
    const std::optional<QString> payloadHash = request.headers.value(QStringLiteral("x-amz-content-sha256"));
    if (!payloadHash)
        throw std::logic_error("signV4 needs the x-amz-content-sha256 header");
    const QStringList names = signedHeaderNames(request.headers);
    const QByteArray canonical = canonicalRequest(request, names, *payloadHash);
    return QString::fromLatin1(sigV4Algorithm) + " Credential=" + credentials.accessKey + "/"
        + credentialScope(region, date) + ", SignedHeaders=" + names.join(';')
        + ", Signature=" + signature(stringToSign(canonical, date, region), date, region, credentials.secretKey);
}

QByteArray presignV4(const S3Request& request, const SigV4Credentials& credentials, const QString& region,
                     const QDateTime& date, qint64 expiresSeconds)
{
    if (expiresSeconds < 1)
        throw InvalidExpiresError(QStringLiteral("expires param cannot be less than 1 seconds"));
    // 7 days of 86400 seconds are 604800; both limits are themselves allowed.
    if (expiresSeconds > 604800)
        throw InvalidExpiresError(QStringLiteral("expires param cannot be greater than 7 days"));

    const QStringList names = signedHeaderNames(request.headers);
    S3Queries added = {
        {QStringLiteral("X-Amz-Algorithm"), QString::fromLatin1(sigV4Algorithm)},
        {QStringLiteral("X-Amz-Credential"), credentials.accessKey + "/" + credentialScope(region, date)},
        {QStringLiteral("X-Amz-Date"), amzDate(date)},
        {QStringLiteral("X-Amz-Expires"), QString::number(expiresSeconds)},
        {QStringLiteral("X-Amz-SignedHeaders"), names.join(';')},
    };
    // Added before signing, so the signature covers the token too.
    if (credentials.sessionToken)
        added.append({QStringLiteral("X-Amz-Security-Token"), *credentials.sessionToken});

    S3Request presigned = request;
    const QByteArray existing = request.query();
    // Cuts off the query and its "?": "/b/k?a=1" has 8 characters, less 3 and 1 leaves "/b/k". A
    // URL that ends in a bare "?" loses just that.
    const QByteArray base = request.url.left(request.url.size() - existing.size() - (request.url.contains('?') ? 1 : 0));
    // "%20" rather than "+" for spaces: both mean a space in a query, "%20" is what the canonical
    // form holds too.
    QByteArray query = existing;
    for (const S3Query& parameter : added) {
        if (!query.isEmpty())
            query.append('&');
        query.append(encodeQueryComponent(parameter.name)).append('=')
            .append(encodeQueryComponent(*parameter.value));
    }
    presigned.url = base + '?' + query;
    // The body is not known when a link is made, so a fixed marker takes the place of its hash.
    // The signature covers the whole query built above and can only be appended afterwards.
    const QByteArray canonical = canonicalRequest(presigned, names, QString::fromLatin1(unsignedPayload));
    return presigned.url + "&X-Amz-Signature="
        + signature(stringToSign(canonical, date, region), date, region, credentials.secretKey).toLatin1();
}

} // namespace tessary
