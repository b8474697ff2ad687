/*
 * Encodes the claims once and signs those exact characters, so the signature matches the text that
 * is sent.
 */
#include "account/JsonWebToken.h"

#include "platform/Hashes.h"

namespace tessary {

namespace {

QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace

QString signHs256Token(const nlohmann::ordered_json& claims, QByteArrayView key)
{
    static const QByteArray header = base64Url(R"({"alg":"HS256","typ":"JWT"})");
    // dump() throws on a string that is not valid UTF-8, so no token results.
    const QByteArray signingInput = header + '.' + base64Url(QByteArray::fromStdString(claims.dump()));
    return QString::fromLatin1(signingInput + '.' + base64Url(hmacSha256(key, signingInput)));
}

} // namespace tessary
