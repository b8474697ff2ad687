/*
 * Tests the encryption of path names, first over whole paths and then in its building blocks. Each
 * segment between slashes is padded to 16-byte blocks, enciphered with EME over AES and written as
 * URL-safe Base64 without "=". The same name under the same key always gives the same text, so the
 * expected paths can be put together from the encrypted forms of "1" and of the empty name.
 * Malformed input is reported as CipherFormatError.
 */
#include "crypto/AesBlockCipher.h"
#include "crypto/CryptoErrors.h"
#include "crypto/Eme.h"
#include "crypto/FilenameCipher.h"
#include "crypto/KeyMaterial.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

const SecretBytes zeroKey(80);

// Returns the error text for comparison. Other exception types are not caught and fail the test,
// and an action that completes gives a text no expectation contains.
QString message(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CipherFormatError& error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no error>");
}

} // namespace

TEST(FilenameCipher, PublishedVectorWithTheZeroKey)
{
    EXPECT_EQ(encryptPathSegments(QStringLiteral("1"), zeroKey), QStringLiteral("yBxRX25ypgUVyj8MSxJnFw"));
    EXPECT_EQ(decryptPathSegments(QStringLiteral("yBxRX25ypgUVyj8MSxJnFw"), zeroKey), QStringLiteral("1"));
}

TEST(FilenameCipher, ShapesOfEncryptedPaths)
{
    const QString one = encryptPathSegments(QStringLiteral("1"), zeroKey);
    const QString empty = encryptPathSegments(QString(), zeroKey);
    // One 16-byte block is 128 bits, which takes 22 Base64 characters of 6 bits each.
    const QRegularExpression segment22(QStringLiteral("^[A-Za-z0-9_-]{22}$"));
    struct Case { QString path; QString expected; };
    const Case cases[] = {
        {QStringLiteral("1/1"), one + "/" + one},
        {QStringLiteral("/1/1/"), "/" + one + "/" + one + "/"},
        {QStringLiteral("/"), "/" + empty + "/"},          // a lone slash: leading, empty name, trailing
        {QStringLiteral("1//1"), one + "/" + empty + "/" + one}, // the empty segment is encrypted too
        {QStringLiteral("//1"), "/" + one},                // a run of slashes is trimmed as one
    };
    EXPECT_TRUE(segment22.match(empty).hasMatch()) << empty.toStdString(); // not the empty text
    for (const Case& c : cases) {
        EXPECT_EQ(encryptPathSegments(c.path, zeroKey), c.expected) << c.path.toStdString();
        if (c.path.size() > 1 && !c.path.startsWith("//")) { // "/" and "//" runs are not kept as such
            EXPECT_EQ(decryptPathSegments(c.expected, zeroKey), c.path) << c.path.toStdString();
        }
    }
    // Padding adds at least one byte: 15 characters fill one block, while 16 need a second, 32
    // bytes or 43 characters. 2047 end at 2048 bytes, the limit of 128 blocks, and 2048 would need
    // block 129.
    EXPECT_EQ(encryptPathSegments(QString(15, 'x'), zeroKey).size(), 22);  // one block
    EXPECT_EQ(encryptPathSegments(QString(16, 'x'), zeroKey).size(), 43);  // a whole block of padding
    EXPECT_EQ(encryptPathSegments(QString(2047, 'x'), zeroKey).size(), 2731); // 128 blocks
    EXPECT_EQ(message([] { encryptPathSegments(QString(2048, 'x'), zeroKey); }),
              QStringLiteral("EME operates on 1 to 128 block-cipher blocks, you passed 129"));
}

TEST(FilenameCipher, DecryptionRefusesWhatIsNotInTheEncryptedForm)
{
    const QString one = encryptPathSegments(QStringLiteral("1"), zeroKey);
    // The 20 characters decode to 15 bytes, one short of a block. The "ü" replaces a character,
    // which keeps the length at 22 and leaves the alphabet as the only thing wrong.
    const QString notOurs[] = {
        QStringLiteral("photos/IMG_1.jpg"),          // plain names
        one + "/IMG_1.jpg",                          // only the last segment plain
        one.left(21),                                // length leaving remainder 1 mod 4
        one.left(20),                                // decodes, but not whole blocks
        one + "//" + one,                            // empty segment
        QStringLiteral("ü") + one.mid(1),            // a character outside Base64
    };
    for (const QString& path : notOurs)
        EXPECT_THROW(decryptPathSegments(path, zeroKey), CipherFormatError) << path.toStdString();

    SecretBytes otherKey(80);
    // EME adds no tag, so a wrong key can show only in the decrypted bytes, such as their padding.
    // Name and key are fixed, so the outcome is the same on each run.
    otherKey.data()[40] = 1;
    EXPECT_THROW(decryptPathSegments(one, otherKey), CipherFormatError);
    // "+" of the standard Base64 alphabet is accepted for "-" ("/" can only be a separator).
    bool checked = false;
    // Only some encrypted names contain a "-", roughly three in ten, so the loop tries names until
    // one does. The final check on checked keeps the test from passing without having compared
    // anything.
    for (int i = 0; i < 100 && !checked; ++i) {
        const QString name = QStringLiteral("name %1").arg(i);
        QString encrypted = encryptPathSegments(name, zeroKey);
        if (!encrypted.contains('-'))
            continue;
        encrypted.replace('-', '+');
        EXPECT_EQ(decryptPathSegments(encrypted, zeroKey), name);
        checked = true;
    }
    EXPECT_TRUE(checked);
}

TEST(FilenameCipher, Pkcs7Unpad)
{
    const QByteArray block15 = QByteArray(15, 'a');
    EXPECT_EQ(pkcs7Unpad(block15 + '\x01'), block15);
    // A full block of padding is valid and stands for an empty name.
    EXPECT_EQ(pkcs7Unpad(QByteArray(16, '\x10')), QByteArray());
    // The last byte gives the padding length, which must be 1 to 16, and that many bytes at the
    // end must all hold the same value. The cases break this with 0, with 17, and with a differing
    // byte inside the padding; the first two fail on their length alone.
    const QByteArray bad[] = {
        QByteArray(),
        QByteArray(15, '\x01'),
        QByteArray(14, 'a') + "\x01\x02",
        QByteArray(15, 'a') + '\x00',
        QByteArray(15, 'a') + '\x11',
        QByteArray(13, 'a') + "\x02\x03\x03",
    };
    for (const QByteArray& bytes : bad)
        EXPECT_THROW(pkcs7Unpad(bytes), CipherFormatError) << bytes.toHex().toStdString();
}

TEST(FilenameCipher, EmeChecksAndDoubling)
{
    const AesBlockCipher aes(QByteArray(32, '\0'), AesBlockCipher::Direction::Encrypt);
    // Each call breaks one rule and keeps the others. The empty data of the third is a multiple of
    // 16, so it gets past that check and fails on the block count.
    EXPECT_EQ(message([&] { emeTransform(aes, aes, QByteArray(15, '\0'), QByteArray(16, '\0')); }),
              QStringLiteral("Tweak must be 16 bytes long, is 15"));
    EXPECT_EQ(message([&] { emeTransform(aes, aes, QByteArray(16, '\0'), QByteArray(17, '\0')); }),
              QStringLiteral("Data P must be a multiple of 16 long, is 17"));
    EXPECT_EQ(message([&] { emeTransform(aes, aes, QByteArray(16, '\0'), QByteArray()); }),
              QStringLiteral("EME operates on 1 to 128 block-cipher blocks, you passed 0"));

    unsigned char block[16] = {};
    block[0] = 0x80;
    block[15] = 0x80;
    // Input and output are the same array, so the top bit of byte 15 has to be taken into account
    // before byte 0 is overwritten.
    emeMultByTwo(block, block);
    EXPECT_EQ(block[0], 0x87); // 0x80 << 1 overflows to 0, reduced by 0x87 from the top bit
    EXPECT_EQ(block[1], 0x01); // carry from byte 0
    EXPECT_EQ(block[15], 0x00);
}

TEST(FilenameCipher, TrimTrailingCharsTakesASetNotAPattern)
{
    EXPECT_EQ(trimTrailingChars(QStringLiteral("a/b//"), QStringLiteral("/")), QStringLiteral("a/b"));
    EXPECT_EQ(trimTrailingChars(QStringLiteral("abc=="), QStringLiteral("=")), QStringLiteral("abc"));
    // As a pattern ".*" would match the whole text and leave nothing. As a set it removes "*",
    // then ".", and stops at "a".
    EXPECT_EQ(trimTrailingChars(QStringLiteral("a.*"), QStringLiteral(".*")), QStringLiteral("a"));
    EXPECT_EQ(trimTrailingChars(QStringLiteral("a]"), QStringLiteral("^")), QStringLiteral("a]"));
}
