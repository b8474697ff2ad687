/*
 * Derives the 80-byte rclone key from a master key with scrypt, gives access to its parts, and
 * unwraps AES-wrapped keys. Key texts pass through decodeSecretBase64, which places the decoded
 * bytes in a SecretBytes holder; the wrapped key is ciphertext and is decoded into an ordinary
 * array. The part accessors do not check the length themselves, so require() has to run before
 * them. An unwrapped key is returned only after its check value has matched.
 */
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
// The three views cover 32 + 32 + 16 = 80 bytes and stay valid only as long as `derived` keeps its
// buffer.
QByteArrayView dataKey(const SecretBytes& derived) { return derived.view().sliced(0, 32); }
QByteArrayView nameKey(const SecretBytes& derived) { return derived.view().sliced(32, 32); }
QByteArrayView nameTweak(const SecretBytes& derived) { return derived.view().sliced(64, 16); }

// Checks the length alone; an empty holder gets its own message, to tell an absent key from a
// damaged one.
void require(const SecretBytes& derived)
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

SecretBytes deriveRcloneKey(const SecretBytes& masterKeyBytes)
{
    SecretBytes derived(DerivedKey::size);
    if (masterKeyBytes.isEmpty())
        return derived;
    // libsodium has to be initialised before its functions are used.
    ensureSodium();
    const QByteArray salt = rcloneDefaultSalt();
    // N = 16384 and r = 8 take 128 * 16384 * 8 bytes, or 16 MiB, so a failed allocation is the
    // likely cause of a non-zero result. Changing any parameter or the salt gives a different key,
    // which could not read existing data.
    if (crypto_pwhash_scryptsalsa208sha256_ll(
            reinterpret_cast<const uint8_t*>(masterKeyBytes.data()), size_t(masterKeyBytes.size()),
            reinterpret_cast<const uint8_t*>(salt.data()), size_t(salt.size()), 16384, 8, 1,
            reinterpret_cast<uint8_t*>(derived.data()), size_t(derived.size()))
        != 0)
        throw std::runtime_error("Key derivation failed (out of memory?)");
    return derived;
}

namespace {
CipherFormatError notBase64(const char* what)
{
    return CipherFormatError(QStringLiteral("%1 is not valid Base64").arg(QLatin1String(what)));
}

QByteArray decodeStandardBase64(const QString& text, const char* what)
{
    const QByteArray latin1 = text.toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(latin1, QByteArray::AbortOnBase64DecodingErrors);
    // Comparing with the original catches characters beyond Latin-1, which toLatin1() may have
    // replaced with a valid-looking byte.
    if (!decoded || QString::fromLatin1(latin1) != text)
        throw notBase64(what);
    return *decoded;
}

// A key's Base64 text, decoded straight into a holder. Any byte outside the Base64 alphabet (a
// non-ASCII character's UTF-8 bytes among them) aborts the decoding.
SecretBytes decodeSecretBase64(const SecretBytes& text, const char* what)
{
    // Wraps the key text without copying it, so no second copy is left in ordinary memory; `text`
    // must outlive this array.
    const QByteArray raw = QByteArray::fromRawData(text.data(), text.size());
    auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    const bool ok = bool(decoded);
    // Moved into the holder before the status is acted on, so that whatever was decoded ends up
    // there on failure as well.
    SecretBytes bytes = SecretBytes::take(std::move(decoded.decoded));
    if (!ok)
        throw notBase64(what);
    return bytes;
}
} // namespace

SecretBytes deriveRcloneKeyFromMasterKey(const SecretBytes& encryptionKey)
{
    return deriveRcloneKey(decodeSecretBase64(encryptionKey, "The encryption key"));
}

SecretBytes aesKeyUnwrap(const QString& wrappedKeyBase64, const SecretBytes& kekBase64)
{
    const QByteArray wrapped = decodeStandardBase64(wrappedKeyBase64, "The wrapped key");
    const SecretBytes kek = decodeSecretBase64(kekBase64, "The key-encryption key");
    const AesBlockCipher aes(kek.view(), AesBlockCipher::Direction::Decrypt);
    // A wrapped key is the 8-byte check value plus at least one 8-byte group; anything else is
    // damaged, and unwrapping it would hand back a truncated or empty key.
    if (wrapped.size() < 16 || wrapped.size() % 8 != 0)
        throw KeyUnwrapError(
            QStringLiteral("The wrapped key must be a multiple of 8 bytes and at least 16, is %1")
                .arg(wrapped.size()));

    // The number of 8-byte key groups: a wrapped 32-byte key is 40 bytes long, so n is 4 and the
    // loops below make 6 * 4 = 24 steps.
    const qsizetype n = wrapped.size() / 8 - 1;
    SecretBytes r(wrapped.sliced(8));
    // The working block holds key bytes on their way out: wiped however the unwrap ends.
    struct Block {
        std::array<unsigned char, 16> bytes{};
        ~Block() { sodium_memzero(bytes.data(), bytes.size()); }
    } block;
    std::memcpy(block.bytes.data(), wrapped.constData(), 8); // A
    // Wrapping counts both loops up; undoing it takes the steps in reverse order, so both count
    // down.
    for (int j = 5; j >= 0; --j) {
        for (qsizetype i = n; i >= 1; --i) {
            // The step number, from 24 down to 1 when n is 4. It is XORed into A as a big-endian
            // number, so its lowest byte goes into byte 7.
            quint64 t = quint64(n) * quint64(j) + quint64(i);
            for (int k = 7; k >= 0; --k, t >>= 8)
                block.bytes[k] ^= static_cast<unsigned char>(t & 0xFF);
            // A and group i form one AES block. After decryption its second half goes back to
            // group i, while the first half stays in place as the A of the next step.
            std::memcpy(block.bytes.data() + 8, r.data() + (i - 1) * 8, 8);
            aes.processBlock(block.bytes.data(), block.bytes.data());
            std::memcpy(r.data() + (i - 1) * 8, block.bytes.data() + 8, 8);
        }
    }
    quint64 a = 0;
    for (int k = 0; k < 8; ++k)
        a = (a << 8) | block.bytes[k];
    // The fixed initial value that RFC 3394 wraps with. It comes back only if the key-encryption
    // key and every wrapped byte were right, so r must not be used before this test.
    if (a != 0xA6A6A6A6A6A6A6A6ULL)
        throw KeyUnwrapError(QStringLiteral("Invalid key IV: %1").arg(a));
    return r;
}

QByteArray randomBytes(int count) { return SecureRandom::bytes(count); }

} // namespace tessary
