#include "crypto/KeyMaterial.h"

#include "crypto/AesBlockCipher.h"
#include "crypto/CryptoErrors.h"
#include "crypto/Sodium.h"
#include "platform/SecureRandom.h"

#include <array>
#include <cstring>
#include <sodium.h>
#include <stdexcept>

namespace tessary {

namespace DerivedKey {
QByteArrayView dataKey(QByteArrayView derived) { return derived.sliced(0, 32); }
QByteArrayView nameKey(QByteArrayView derived) { return derived.sliced(32, 32); }
QByteArrayView nameTweak(QByteArrayView derived) { return derived.sliced(64, 16); }

void require(QByteArrayView derived)
{
    if (derived.size() != size)
        throw MissingEncryptionKeyError(
            derived.isEmpty()
                ? QStringLiteral("The profile has an encryption key but no derived key")
                : QStringLiteral("The derived key must be %1 bytes long, is %2")
                      .arg(size).arg(derived.size()));
}
} // namespace DerivedKey

QByteArray rcloneDefaultSalt()
{
    static const QByteArray salt = QByteArray::fromHex("A80DF43A8FBD0308A7CAB83E581F86B1");
    return salt;
}

QByteArray deriveRcloneKey(QByteArrayView masterKeyBytes)
{
    QByteArray derived(DerivedKey::size, '\0');
    if (masterKeyBytes.isEmpty())
        return derived;
    ensureSodium();
    const QByteArray salt = rcloneDefaultSalt();
    if (crypto_pwhash_scryptsalsa208sha256_ll(
            reinterpret_cast<const uint8_t*>(masterKeyBytes.data()), masterKeyBytes.size(),
            reinterpret_cast<const uint8_t*>(salt.data()), salt.size(), 16384, 8, 1,
            reinterpret_cast<uint8_t*>(derived.data()), derived.size())
        != 0)
        throw std::runtime_error("Key derivation failed (out of memory?)");
    return derived;
}

namespace {
QByteArray decodeStandardBase64(const QString& text, const char* what)
{
    const QByteArray latin1 = text.toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(latin1, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || QString::fromLatin1(latin1) != text)
        throw CipherFormatError(QStringLiteral("%1 is not valid Base64").arg(QLatin1String(what)));
    return *decoded;
}
} // namespace

QByteArray deriveRcloneKeyFromMasterKey(const QString& encryptionKey)
{
    return deriveRcloneKey(decodeStandardBase64(encryptionKey, "The encryption key"));
}

QByteArray aesKeyUnwrap(const QString& wrappedKeyBase64, const QString& kekBase64)
{
    const QByteArray wrapped = decodeStandardBase64(wrappedKeyBase64, "The wrapped key");
    const QByteArray kek = decodeStandardBase64(kekBase64, "The key-encryption key");
    const AesBlockCipher aes(kek, AesBlockCipher::Direction::Decrypt);
    // A wrapped key is the 8-byte check value plus at least one 8-byte group; anything else is
    // damaged, and unwrapping it would hand back a truncated or empty key.
    if (wrapped.size() < 16 || wrapped.size() % 8 != 0)
        throw KeyUnwrapError(
            QStringLiteral("The wrapped key must be a multiple of 8 bytes and at least 16, is %1")
                .arg(wrapped.size()));

    const qsizetype n = wrapped.size() / 8 - 1;
    QByteArray r = wrapped.sliced(8);
    std::array<unsigned char, 16> block{};
    std::memcpy(block.data(), wrapped.constData(), 8); // A
    for (int j = 5; j >= 0; --j) {
        for (qsizetype i = n; i >= 1; --i) {
            quint64 t = quint64(n) * quint64(j) + quint64(i);
            for (int k = 7; k >= 0; --k, t >>= 8)
                block[k] ^= static_cast<unsigned char>(t & 0xFF);
            std::memcpy(block.data() + 8, r.constData() + (i - 1) * 8, 8);
            aes.processBlock(block.data(), block.data());
            std::memcpy(r.data() + (i - 1) * 8, block.data() + 8, 8);
        }
    }
    quint64 a = 0;
    for (int k = 0; k < 8; ++k)
        a = (a << 8) | block[k];
    if (a != 0xA6A6A6A6A6A6A6A6ULL)
        throw KeyUnwrapError(QStringLiteral("Invalid key IV: %1").arg(a));
    return r;
}

QByteArray randomBytes(int count) { return SecureRandom::bytes(count); }

} // namespace tessary
