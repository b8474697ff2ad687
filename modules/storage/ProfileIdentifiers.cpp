// The identifiers derived from a profile's connection fields: the profile id, the storage key that
// names per-profile stores, the key fingerprint and the short id.
#include "storage/StorageProfile.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

namespace tessary {

namespace {

QByteArray sha256(const QByteArray& data)
{
    QByteArray digest(EVP_MAX_MD_SIZE, Qt::Uninitialized);
    unsigned int length = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char*>(digest.data()),
                   &length, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    digest.resize(int(length));
    return digest;
}

QByteArray sha256(const QString& text)
{
    return sha256(text.toUtf8());
}

} // namespace

QByteArray profileDigest(const StorageProfile& profile, bool withKey)
{
    if (!profile.host)
        throw StorageProfileError("The profile has no host, so it has no digest");
    if (!profile.useSSL)
        throw StorageProfileError("The profile has no useSSL flag, so it has no digest");
    QByteArray parts;
    parts += sha256(profile.bucketName);
    parts += sha256(profile.keyId);
    parts += sha256(profile.applicationKey);
    parts += sha256(QByteArray(1, *profile.useSSL ? '\1' : '\0'));
    // An absent port is the one a stored profile reads back as, so the id survives a round trip.
    parts += sha256(QString::number(profile.port.value_or(443)));
    parts += sha256(*profile.host);
    if (withKey)
        parts += sha256(profile.encryptionKey.value_or(QString()));
    return sha256(parts);
}

QString profileId(const StorageProfile& profile)
{
    if (profile.managedUserId)
        return *profile.managedUserId;
    return QString::fromLatin1(profileDigest(profile, true).toBase64());
}

QString profileIdWithoutKey(const StorageProfile& profile)
{
    if (profile.managedUserId)
        return *profile.managedUserId;
    return QString::fromLatin1(profileDigest(profile, false).toBase64());
}

QString toUrlSafeBase64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

std::optional<QByteArray> decodeBase64AnyAlphabet(const QString& text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype end = text.size();
    for (int padding = 0; padding < 2 && end > 0 && text[end - 1] == u'='; ++padding)
        --end;
    QByteArray standard;
    standard.reserve(text.size());
    for (qsizetype i = 0; i < end; ++i) {
        const char16_t c = text[i].unicode();
        const bool alphanumeric = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
        if (alphanumeric || c == u'+' || c == u'/')
            standard += char(c);
        else if (c == u'-')
            standard += '+';
        else if (c == u'_')
            standard += '/';
        else
            return std::nullopt;
    }
    if (end % 4 == 1)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QString profileStorageKey(const StorageProfile& profile)
{
    auto bytes = decodeBase64AnyAlphabet(profileIdWithoutKey(profile));
    if (!bytes)
        throw StorageProfileError("The profile's managed user id is not valid Base64, so it has no storage key");
    return toUrlSafeBase64(*bytes).left(16);
}

QString profileDirectoryKey(const StorageProfile& profile)
{
    if (!profile.host)
        throw StorageProfileError("The profile lacks its host");
    return QString::fromLatin1(sha256((*profile.host + u'|' + profile.bucketName).toUtf8()).toHex());
}

QString profileKeyFingerprint(const StorageProfile& profile, bool withKey)
{
    QByteArray parts = sha256(profile.keyId) + sha256(profile.endpoint);
    if (withKey)
        parts += sha256(profile.encryptionKey.value_or(QString()));
    parts += QByteArrayLiteral("pepperMix4Keys#");
    return toUrlSafeBase64(sha256(parts));
}

QString toBase62(const QByteArray& bytes)
{
    static constexpr char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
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
