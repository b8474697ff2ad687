/*
 * Encrypts and decrypts "/"-separated paths one segment at a time, so the directory structure
 * stays visible while the names do not. splitPath and joinPath take the path apart and rebuild it;
 * in between, a segment goes through UTF-8, padding, EME and Base64, or through the reverse steps.
 * The same key and tweak serve every segment, so equal names give equal encrypted names in any
 * directory. A single malformed segment makes decryption throw for the whole path.
 */
#include "crypto/FilenameCipher.h"

#include "crypto/AesBlockCipher.h"
#include "crypto/CryptoErrors.h"
#include "crypto/Eme.h"
#include "crypto/KeyMaterial.h"

#include <QStringDecoder>
#include <QStringList>

namespace tessary {

namespace {

constexpr qsizetype blockBytes = 16;

struct SplitPath {
    bool leading = false;
    bool trailing = false;
    QStringList segments;
};

// A run of slashes at either end counts as one, while inner empty segments are kept: "//a//b/"
// gives both flags and the segments "a", "" and "b". An empty path still gives one empty segment.
SplitPath splitPath(const QString& path)
{
    SplitPath split;
    split.leading = path.startsWith(u'/');
    split.trailing = path.endsWith(u'/');
    qsizetype begin = 0;
    qsizetype end = path.size();
    while (begin < end && path[begin] == u'/')
        ++begin;
    while (end > begin && path[end - 1] == u'/')
        --end;
    split.segments = path.mid(begin, end - begin).split(u'/');
    return split;
}

// Encrypted segments are never empty and contain no slash, so the trimming matters for decrypted
// ones: "a" and "" join to "a/", which becomes "a". A final slash then comes from the flag alone.
QString joinPath(const SplitPath& split, const QStringList& segments)
{
    const QString core = trimTrailingChars(segments.join(u'/'), QStringLiteral("/"));
    return (split.leading ? QStringLiteral("/") : QString()) + core
        + (split.trailing ? QStringLiteral("/") : QString());
}

// The number of added bytes is also their value: 5 bytes get 11 bytes of value 11. A full 16-byte
// block gets 16 more, so there is always padding to remove and the last byte is never ambiguous.
QByteArray pkcs7Pad(QByteArray bytes)
{
    const auto padding = static_cast<char>(blockBytes - bytes.size() % blockBytes);
    bytes.append(padding, padding);
    return bytes;
}

QByteArray decodeSegment(const QString& segment)
{
    // Four characters carry three bytes; a single one left over has only 6 bits, too few for a
    // byte.
    if (segment.size() % 4 == 1)
        throw CipherFormatError(QStringLiteral("Invalid Base64 length"));
    QByteArray text = segment.toLatin1();
    // toLatin1() cannot represent characters beyond Latin-1, so converting back and comparing
    // exposes them before they pass as something else.
    if (QString::fromLatin1(text) != segment)
        throw CipherFormatError(QStringLiteral("Invalid Base64 character"));
    // Both alphabets are accepted; the padding rclone leaves off is restored.
    text.replace('+', '-').replace('/', '_');
    // 22 characters, the length for one 16-byte block, get two "="; a length that is already a
    // multiple of 4 gets none.
    text.append((4 - text.size() % 4) % 4, '=');
    auto decoded = QByteArray::fromBase64Encoding(
        text, QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw CipherFormatError(QStringLiteral("Invalid Base64 character"));
    return *decoded;
}

QString decodeUtf8Strictly(const QByteArray& bytes)
{
    // ConvertInitialBom: a name may legitimately begin with U+FEFF and must survive unchanged.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // Without this test, malformed bytes would come back as replacement characters and silently
    // change the name. Stateless makes a sequence cut off at the end count as an error too.
    if (decoder.hasError())
        throw CipherFormatError(QStringLiteral("Invalid UTF-8"));
    return text;
}

} // namespace

QString encryptPathSegments(const QString& path, const SecretBytes& derivedKey)
{
    // Must come first: the slices taken from the key below assume its full length.
    DerivedKey::require(derivedKey);
    const SplitPath split = splitPath(path);
    const AesBlockCipher encrypt(DerivedKey::nameKey(derivedKey), AesBlockCipher::Direction::Encrypt);
    const QByteArrayView tweak = DerivedKey::nameTweak(derivedKey);
    QStringList encrypted;
    encrypted.reserve(split.segments.size());
    for (const QString& segment : split.segments) {
        const QByteArray sealed = emeTransform(encrypt, encrypt, tweak, pkcs7Pad(segment.toUtf8()));
        encrypted.append(QString::fromLatin1(
            sealed.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)));
    }
    return joinPath(split, encrypted);
}

QString decryptPathSegments(const QString& path, const SecretBytes& derivedKey)
{
    DerivedKey::require(derivedKey);
    const SplitPath split = splitPath(path);
    const AesBlockCipher decrypt(DerivedKey::nameKey(derivedKey), AesBlockCipher::Direction::Decrypt);
    // EME derives its masks by encrypting in both directions, so decryption needs this cipher as
    // well.
    const AesBlockCipher encrypt(DerivedKey::nameKey(derivedKey), AesBlockCipher::Direction::Encrypt);
    const QByteArrayView tweak = DerivedKey::nameTweak(derivedKey);
    QStringList plain;
    plain.reserve(split.segments.size());
    for (const QString& segment : split.segments)
        plain.append(decodeUtf8Strictly(
            pkcs7Unpad(emeTransform(decrypt, encrypt, tweak, decodeSegment(segment)))));
    return joinPath(split, plain);
}

// A block ending in 03 03 03 gives back 13 bytes, and sixteen bytes of value 16 give back none.
// Encrypted names carry no tag, so a wrong key can show up only here or in the UTF-8 check.
QByteArray pkcs7Unpad(QByteArrayView bytes)
{
    if (bytes.isEmpty() || bytes.size() % blockBytes != 0)
        throw CipherFormatError();
    const auto n = static_cast<unsigned char>(bytes.back());
    // The upper bound also keeps the start of the loop below from going negative.
    if (n < 1 || n > blockBytes)
        throw CipherFormatError();
    for (qsizetype i = bytes.size() - n; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) != n)
            throw CipherFormatError();
    return bytes.first(bytes.size() - n).toByteArray();
}

// Text made up wholly of such characters becomes empty.
QString trimTrailingChars(const QString& text, const QString& characters)
{
    qsizetype end = text.size();
    while (end > 0 && characters.contains(text[end - 1]))
        --end;
    return text.first(end);
}

} // namespace tessary
