/*
 * Reads an object's encryption headers and turns them into a usable content key and nonce.
 * fromHeaders() only collects the text, scheme() decides which form applies, and
 * unwrapEnvelopeKey() does the validation: it unwraps the key under the master key and decodes the
 * nonce. Malformed fields throw instead of falling back to a default.
 */
#include "crypto/Envelope.h"

#include "crypto/KeyMaterial.h"


namespace tessary {

EnvelopeHeaders EnvelopeHeaders::fromHeaders(const QMap<QString, QString>& lowerCaseHeaders)
{
    // Keeps an absent header apart from an empty one. The lookup is case-sensitive, which is why
    // the names must arrive in lower case.
    auto header = [&](const char* name) -> std::optional<QString> {
        const auto it = lowerCaseHeaders.constFind(QLatin1String(name));
        if (it == lowerCaseHeaders.constEnd())
            return std::nullopt;
        return it.value();
    };
    EnvelopeHeaders headers;
    headers.chunkKey = header("x-amz-meta-key");
    headers.chunkIv = header("x-amz-meta-iv");
    headers.chunkSize = header("x-amz-meta-chunk");
    headers.wholeKey = header("x-amz-meta-x-amz-key-v2");
    headers.wholeIv = header("x-amz-meta-x-amz-iv");
    return headers;
}

EnvelopeScheme EnvelopeHeaders::scheme() const
{
    // Tested first so that the chunked form wins when an object carries both sets of headers.
    if (hasChunked())
        return EnvelopeScheme::chunked;
    if (hasWholeObject())
        return EnvelopeScheme::wholeObject;
    return EnvelopeScheme::none;
}

namespace {

QByteArray decodeNonce(const QString& text, qsizetype size, const char* header)
{
    const QByteArray latin1 = text.trimmed().toLatin1();
    // Strict decoding matters here: by default Qt skips invalid characters and would return other
    // bytes without reporting an error.
    const auto decoded = QByteArray::fromBase64Encoding(latin1, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw EnvelopeFormatError(QStringLiteral("The header %1 is not valid Base64").arg(QLatin1String(header)));
    if (decoded.decoded.size() != size)
        throw EnvelopeFormatError(QStringLiteral("The header %1 must hold %2 bytes, holds %3")
                                      .arg(QLatin1String(header)).arg(size).arg(decoded.decoded.size()));
    return decoded.decoded;
}

qint64 parseChunkSize(const std::optional<QString>& text)
{
    if (!text)
        throw EnvelopeFormatError(QStringLiteral("The header x-amz-meta-chunk is missing"));
    bool ok = false;
    const qint64 size = text->trimmed().toLongLong(&ok, 10);
    // Zero would make no progress through the body, and the upper limit bounds the size a header
    // can demand. Text that is not a number, or overflows qint64, fails through ok.
    if (!ok || size <= 0 || size > EnvelopeHeaders::maxChunkSize)
        throw EnvelopeFormatError(QStringLiteral("The header x-amz-meta-chunk must be a chunk size from 1 to %1")
                                      .arg(EnvelopeHeaders::maxChunkSize));
    return size;
}

SecretBytes unwrapContentKey(const QString& wrapped, const SecretBytes& masterKey)
{
    SecretBytes key = aesKeyUnwrap(wrapped.trimmed(), masterKey);
    // A successful unwrap shows that the key is intact, not that it is long enough: RFC 3394 also
    // wraps keys of other lengths.
    if (key.size() != EnvelopeHeaders::contentKeySize)
        throw EnvelopeFormatError(QStringLiteral("The content key must be %1 bytes, is %2")
                                      .arg(EnvelopeHeaders::contentKeySize).arg(key.size()));
    return key;
}

} // namespace

EnvelopeKey unwrapEnvelopeKey(const EnvelopeHeaders& headers, const SecretBytes& masterKey)
{
    EnvelopeKey key;
    key.scheme = headers.scheme();
    // Both sets are processed when both are present, so a damaged whole-object set throws even
    // though the chunked one would be used.
    if (headers.hasWholeObject()) {
        key.contentKey = unwrapContentKey(*headers.wholeKey, masterKey);
        key.nonce = decodeNonce(*headers.wholeIv, EnvelopeHeaders::wholeObjectNonceSize, "x-amz-meta-x-amz-iv");
    }
    // Has to come second: it overwrites the content key and nonce from above, in line with the
    // chunked scheme that scheme() reports. Each form has its own nonce size.
    if (headers.hasChunked()) {
        key.chunkSize = parseChunkSize(headers.chunkSize);
        key.contentKey = unwrapContentKey(*headers.chunkKey, masterKey);
        key.nonce = decodeNonce(*headers.chunkIv, EnvelopeHeaders::chunkNoncePrefixSize, "x-amz-meta-iv");
    }
    return key;
}

} // namespace tessary
