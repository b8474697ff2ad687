// The identifiers derived from a profile's connection fields: the profile id, the storage key that
// names per-profile stores, the key fingerprint and the short id.
#include "storage/StorageProfile.h"

#include "platform/SecretBytes.h"

#include <QScopeGuard>
#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

namespace tessary {

namespace {

QByteArray sha256(QByteArrayView data)
{
    // The buffer has room for the largest digest OpenSSL knows; SHA-256 fills 32 bytes of it, and
    // the resize below drops the rest.
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.data(), size_t(data.size()), reinterpret_cast<unsigned char*>(digest.data()),
                   &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    digest.resize(int(length));
    return digest;
}

QByteArray sha256(const QString& text)
{
    // The UTF-8 temporary lives until the full expression ends, so the view stays valid while it
    // is hashed.
    return sha256(QByteArrayView(text.toUtf8()));
}

// The digest of the master key text, "" when there is none.
QByteArray keyDigest(const std::optional<SharedSecret>& key)
{
    return sha256(key ? key->view() : QByteArrayView());
}

} // namespace

QByteArray profileDigest(const StorageProfile& profile, bool withKey)
{
    if (!profile.host)
        throw StorageProfileError("The profile has no host, so it has no digest");
    if (!profile.useSSL)
        throw StorageProfileError("The profile has no useSSL flag, so it has no digest");
    // Each field is hashed before joining, so every part is 32 bytes and field borders cannot
    // shift: bucket "ab" with key id "c" differs from "a" with "bc". Changing the order or set of
    // parts would give stored profiles new ids, and with them new box names.
    QByteArray parts;
    parts += sha256(profile.bucketName);
    parts += sha256(profile.keyId);
    parts += sha256(profile.applicationKey);
    parts += sha256(QByteArrayView(QByteArray(1, *profile.useSSL ? '\1' : '\0')));
    // An absent port is the one a stored profile reads back as, so the id survives a round trip.
    parts += sha256(QString::number(profile.port.value_or(443)));
    parts += sha256(*profile.host);
    if (withKey)
        parts += keyDigest(profile.encryptionKey);
    return sha256(QByteArrayView(parts));
}

QString profileId(const StorageProfile& profile)
{
    // A managed user id wins over the digest, so such a profile keeps its id when its bucket, keys
    // or host change.
    if (profile.managedUserId)
        return *profile.managedUserId;
    return QString::fromLatin1(profileDigest(profile, true).toBase64());
}

QString profileIdWithoutKey(const StorageProfile& profile)
{
    if (profile.managedUserId)
        return *profile.managedUserId;
    // Leaves the master key out, so setting or changing that key keeps this id.
    return QString::fromLatin1(profileDigest(profile, false).toBase64());
}

QString toUrlSafeBase64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

std::optional<QByteArray> decodeBase64AnyAlphabet(const QString& text)
{
    // A character outside ASCII becomes bytes outside the alphabet, so it is refused as before.
    const QByteArray utf8 = text.toUtf8();
    return decodeBase64AnyAlphabet(QByteArrayView(utf8));
}

std::optional<QByteArray> decodeBase64AnyAlphabet(QByteArrayView text)
{
    // Unpadded text is refused unless its length happens to be a multiple of four; empty text
    // passes and gives empty bytes.
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype end = text.size();
    // Cuts at most two '=': "QQ==" leaves "QQ", while "Q===" leaves "Q=", whose '=' the loop below
    // refuses.
    for (int padding = 0; padding < 2 && end > 0 && text[end - 1] == '='; ++padding)
        --end;
    if (end % 4 == 1)
        return std::nullopt;
    QByteArray standard(end, Qt::Uninitialized);
    // The text may be a key's (the derived key's): the translated copy is wiped however this ends.
    const auto wipeStandard = qScopeGuard([&standard] { wipe(standard); });
    for (qsizetype i = 0; i < end; ++i) {
        const char c = text[i];
        const bool alphanumeric = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (alphanumeric || c == '+' || c == '/')
            standard[i] = c;
        else if (c == '-')
            standard[i] = '+';
        else if (c == '_')
            standard[i] = '/';
        else
            return std::nullopt;
    }
    auto decoded = QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        wipe(decoded.decoded);
        return std::nullopt;
    }
    return *decoded;
}

QString profileStorageKey(const StorageProfile& profile)
{
    // Built from the id without the master key, so a profile's boxes survive a change of that key.
    // The first 16 characters stand for the first 12 bytes; ids that agree in those bytes share a
    // storage key.
    auto bytes = decodeBase64AnyAlphabet(profileIdWithoutKey(profile));
    if (!bytes)
        throw StorageProfileError("The profile's managed user id is not valid Base64, so it has no storage key");
    return toUrlSafeBase64(*bytes).left(16);
}

QString profileDirectoryKey(const StorageProfile& profile)
{
    if (!profile.host)
        throw StorageProfileError("The profile lacks its host");
    // Only host and bucket count, so profiles with different key pairs for one bucket get the same
    // 64 hex characters.
    return QString::fromLatin1(sha256(*profile.host + u'|' + profile.bucketName).toHex());
}

QString profileKeyFingerprint(const StorageProfile& profile, bool withKey)
{
    QByteArray parts = sha256(profile.keyId) + sha256(profile.endpoint);
    if (withKey)
        parts += keyDigest(profile.encryptionKey);
    // The suffix is hashed along with the parts, so editing it changes every fingerprint.
    parts += QByteArrayLiteral("pepperMix4Keys#");
    return toUrlSafeBase64(sha256(QByteArrayView(parts)));
}

QString toBase62(const QByteArray& bytes)
{
    static constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Leading zero bytes add nothing to the number, so each is kept as one '0' digit: 00 01 00 is
    // one zero and 256 = 4 * 62 + 8, giving "048".
    qsizetype zeros = 0;
    while (zeros < bytes.size() && bytes[zeros] == '\0')
        ++zeros;
    // Long division of the big-endian number by 62, least significant digit first.
    std::vector<unsigned char> number(bytes.begin() + zeros, bytes.end());
    QString digits;
    while (!number.empty()) {
        std::vector<unsigned char> quotient;
        unsigned int remainder = 0;
        for (unsigned char byte : number) {
            const unsigned int value = remainder * 256 + byte;
            // Leading zeros of the quotient are dropped, so the number shrinks until it is empty
            // and the loop ends. The remainder is at most 61, so value / 62 is at most 255 and
            // fits a byte.
            if (!quotient.empty() || value / 62 != 0)
                quotient.push_back(static_cast<unsigned char>(value / 62));
            remainder = value % 62;
        }
        digits.prepend(QLatin1Char(alphabet[remainder]));
        number = std::move(quotient);
    }
    return QString(zeros, u'0') + digits;
}

QString profileShortId(const StorageProfile& profile)
{
    if (profile.managedUserId)
        return *profile.managedUserId;
    return toBase62(profileDigest(profile, true));
}

QString profileShortIdWithoutKey(const StorageProfile& profile)
{
    if (profile.managedUserId)
        return *profile.managedUserId;
    return toBase62(profileDigest(profile, false));
}

} // namespace tessary
