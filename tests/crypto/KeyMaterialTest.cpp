/*
 * Checks how the 80-byte rclone key is derived and split into parts, and how an AES-wrapped key is
 * unwrapped. Keys and wrapped data enter as Base64, so the helpers turn hex vectors into that form
 * and turn secrets back into plain byte arrays to compare. The cases cover known answers as well
 * as the exception type for each kind of bad input, since callers can tell malformed text, a
 * failed unwrap and a missing key apart by type.
 */
#include "crypto/CryptoErrors.h"
#include "crypto/KeyMaterial.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {
QString b64hex(const char* hex) { return QString::fromLatin1(QByteArray::fromHex(hex).toBase64()); }
SecretBytes secretB64hex(const char* hex) { return SecretBytes(QByteArray::fromHex(hex).toBase64()); }
QByteArray bytesOf(const SecretBytes& secret) { return secret.view().toByteArray(); }
} // namespace

TEST(KeyMaterial, EmptyMasterKeyGivesZeroKeyAndOthersRunScrypt)
{
    // With no password the result is still 80 bytes long, all zero, rather than an error or an
    // empty secret.
    EXPECT_EQ(bytesOf(deriveRcloneKey(SecretBytes())), QByteArray(80, '\0'));
    EXPECT_EQ(bytesOf(deriveRcloneKeyFromMasterKey(SecretBytes())), QByteArray(80, '\0'));

    const QByteArray one = bytesOf(deriveRcloneKey(SecretBytes("a")));
    EXPECT_EQ(one.size(), 80);
    EXPECT_NE(one, QByteArray(80, '\0'));
    EXPECT_EQ(bytesOf(deriveRcloneKeyFromMasterKey(SecretBytes("YQ=="))), one); // Base64 of "a"
    EXPECT_EQ(rcloneDefaultSalt().toHex().toUpper(), QByteArray("A80DF43A8FBD0308A7CAB83E581F86B1"));
    EXPECT_THROW(deriveRcloneKeyFromMasterKey(SecretBytes("not base64!")), CipherFormatError);
    // A character outside ASCII (its UTF-8 bytes) is no Base64 either.
    EXPECT_THROW(deriveRcloneKeyFromMasterKey(SecretBytes::fromUtf8(u"YQ=\u00e9")), CipherFormatError);
}

TEST(KeyMaterial, DerivedKeyLayoutAndRequirement)
{
    QByteArray bytes(80, '\0');
    // Each byte holds its own index, so a part cut at the wrong offset cannot compare equal: the
    // data key is 0 to 31, the name key 32 to 63 and the tweak 64 to 79.
    for (int i = 0; i < 80; ++i)
        bytes[i] = char(i);
    const SecretBytes key(bytes);
    EXPECT_EQ(DerivedKey::dataKey(key).toByteArray(), bytes.first(32));
    EXPECT_EQ(DerivedKey::nameKey(key).toByteArray(), bytes.sliced(32, 32));
    EXPECT_EQ(DerivedKey::nameTweak(key).toByteArray(), bytes.sliced(64));
    EXPECT_NO_THROW(DerivedKey::require(key));
    EXPECT_THROW(DerivedKey::require(SecretBytes()), MissingEncryptionKeyError);
    // One byte short counts as no key at all, with the same exception as an empty one.
    EXPECT_THROW(DerivedKey::require(SecretBytes(bytes.first(79))), MissingEncryptionKeyError);
}

TEST(KeyMaterial, AesKeyUnwrapRfc3394Vectors)
{
    struct Vector { const char* kek; const char* wrapped; const char* key; };
    const Vector vectors[] = {
        {"00CF3BA3E3CC6CC2887CA4115725F521", "1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5",
         "00112233445566778899AABBCCDDEEFF"},
        {"00CF3BA3E3CC6CC2887CA4115725F5211011121314151617",
         "96778B25AE6CA435F92B5B97C050AED2468AB8A17AD84E5D", "00112233445566778899AABBCCDDEEFF"},
        {"00CF3BA3E3CC6CC2887CA4115725F521101112131415161718191A1B1C1D1E1F",
         "28C9F404C4B810F4CBCCB35CFB87F8263F5786E2D80ED326CBC7F0E71A99F43BFB988B9B7A02DD21",
         "00112233445566778899AABBCCDDEEFF00CF3BA3E3CC6CC2887CA4115725F521"},
    };
    for (const Vector& v : vectors)
        EXPECT_EQ(bytesOf(aesKeyUnwrap(b64hex(v.wrapped), secretB64hex(v.kek))), QByteArray::fromHex(v.key)) << v.kek;
}

TEST(KeyMaterial, AesKeyUnwrapRefusesDamageAndBadKeys)
{
    const QByteArray wrapped = QByteArray::fromHex("1FA68B0A8112B447AEF34BD8FB5A7B829D3E862371D2CFE5");
    const SecretBytes kek = secretB64hex("00CF3BA3E3CC6CC2887CA4115725F521");
    // A step of 7 over 192 bits makes 28 flips that reach all 24 bytes at varying bit positions;
    // bit 14, for example, is mask 0x40 in byte 1.
    for (int bit = 0; bit < wrapped.size() * 8; bit += 7) {
        QByteArray damaged = wrapped;
        damaged[bit / 8] = char(damaged[bit / 8] ^ (1 << (bit % 8)));
        try {
            aesKeyUnwrap(QString::fromLatin1(damaged.toBase64()), kek);
            // Reached when nothing was thrown. The try block replaces EXPECT_THROW because the
            // message prefix is checked too.
            ADD_FAILURE() << "bit " << bit << " was not detected";
        } catch (const KeyUnwrapError& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("Invalid key IV: ")) << error.what();
        }
    }
    const QString good = QString::fromLatin1(wrapped.toBase64());
    // A key made from a 10-character password is no AES key.
    EXPECT_THROW(aesKeyUnwrap(good, SecretBytes(QByteArray("0123456789").toBase64())), std::invalid_argument);
    // Eight bytes hold the integrity block and no key data; the 20 bytes below are not a whole
    // number of 8-byte blocks.
    EXPECT_THROW(aesKeyUnwrap(QString::fromLatin1(wrapped.first(8).toBase64()), kek), KeyUnwrapError);
    EXPECT_THROW(aesKeyUnwrap(QString::fromLatin1(wrapped.first(20).toBase64()), kek), KeyUnwrapError);
    // Text that is not Base64 fails at decoding, before any unwrapping, hence the other exception
    // type.
    EXPECT_THROW(aesKeyUnwrap(QStringLiteral("***"), kek), CipherFormatError);
}

TEST(KeyMaterial, RandomBytesComeFromTheSecureSource)
{
    const QByteArray a = randomBytes(24);
    const QByteArray b = randomBytes(24);
    EXPECT_EQ(a.size(), 24);
    // Two honest draws of 192 bits do not collide in practice, so equality means a fixed or
    // repeating source.
    EXPECT_NE(a, b);
}
