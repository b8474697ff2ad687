/*
 * Prepares encrypted objects and profiles for download tests. The envelope builders encrypt
 * plaintext under a fresh content key, wrap that key with the master key and return the body
 * together with the headers a reader needs; putObjectWithHeaders can then store both on the S3
 * test server. The crypto calls OpenSSL directly, and a failing step throws.
 */
#include "support/DownloadPeers.h"

#include "crypto/KeyMaterial.h"
#include "support/Async.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <stdexcept>

namespace tessary::test {

// The text is 32 ASCII characters, so its UTF-8 bytes serve directly as a 256-bit key.
QString downloadPassword()
{
    return QStringLiteral("downloads test password, 32 byte");
}

StorageProfile downloadProfile(const S3Peer& peer, const QString& bucket, bool encrypted)
{
    StorageProfile profile = peer.profile(bucket);
    if (encrypted) {
        // The same bytes feed both keys: the profile stores them in Base64, while the rclone key
        // is derived from them raw.
        const QByteArray master = downloadPassword().toUtf8();
        profile.encryptionKey = SecretBytes(master.toBase64());
        profile.rcloneDerivedKey = deriveRcloneKey(SecretBytes(master));
    }
    return profile;
}

void putObjectWithHeaders(const S3Peer& peer, const QString& bucket, const QString& key, const QByteArray& body,
                          const QMap<QString, QString>& headers)
{
    S3ClientSettings settings;
    settings.endpoint = peer.host;
    settings.port = peer.port;
    settings.useSSL = false;
    settings.accessKey = peer.accessKey;
    settings.secretKey = peer.secretKey;
    settings.region = peer.region;
    const S3Client client(settings);
    S3RequestOptions options;
    options.method = QStringLiteral("PUT");
    options.bucket = bucket;
    options.object = key;
    options.region = peer.region;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        options.headers.set(it.key(), it.value());
    options.body = S3Body::fromBytes(body);
    // Blocks on a nested event loop until the response is there. Any status other than 200 throws
    // with the server's answer.
    const S3Response response = run(client.sendRequest(options));
    if (response.statusCode != 200)
        throw std::runtime_error("PUT of the fixture failed: " + response.bodyBytes.toStdString());
}

namespace {

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

QByteArray random(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// AES key wrap adds 8 bytes, so a 32-byte content key becomes 40. The size of kek picks the
// cipher, and any size other than 16 or 24 falls to AES-256, so such a kek must hold 32 bytes:
// OpenSSL reads the key through a bare pointer.
QByteArray wrapKey(const QByteArray& key, const QByteArray& kek)
{
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> context(EVP_CIPHER_CTX_new());
    // OpenSSL refuses wrap ciphers through this interface unless the flag is set before the init
    // call.
    EVP_CIPHER_CTX_set_flags(context.get(), EVP_CIPHER_CTX_FLAG_WRAP_ALLOW);
    const EVP_CIPHER* cipher = kek.size() == 16 ? EVP_aes_128_wrap() : kek.size() == 24 ? EVP_aes_192_wrap() : EVP_aes_256_wrap();
    QByteArray out(key.size() + 8, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    if (EVP_EncryptInit_ex(context.get(), cipher, nullptr, reinterpret_cast<const unsigned char*>(kek.constData()), nullptr) != 1
        || EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                             reinterpret_cast<const unsigned char*>(key.constData()), int(key.size())) != 1
        || EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &last) != 1)
        throw std::runtime_error("key wrap failed");
    out.resize(written + last);
    return out;
}

} // namespace

// Returns the ciphertext followed by its 16-byte tag, so an empty plaintext gives 16 bytes. The
// key must be 32 bytes long, and a nonce must not be used twice with the same key.
QByteArray aesGcmSeal(const QByteArray& plain, const QByteArray& key, const QByteArray& nonce)
{
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> context(EVP_CIPHER_CTX_new());
    QByteArray out(plain.size() + 16, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    auto* data = reinterpret_cast<unsigned char*>(out.data());
    // The first init only selects the cipher, because the nonce length has to be set before the
    // nonce itself is passed in. The tag can be read only after the final step.
    if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1
        || EVP_EncryptInit_ex(context.get(), nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                              reinterpret_cast<const unsigned char*>(nonce.constData())) != 1
        || EVP_EncryptUpdate(context.get(), data, &written, reinterpret_cast<const unsigned char*>(plain.constData()),
                             int(plain.size())) != 1
        || EVP_EncryptFinal_ex(context.get(), data + written, &last) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, 16, data + written + last) != 1)
        throw std::runtime_error("AES-GCM seal failed");
    return out;
}

EnvelopeFixture chunkedEnvelope(const QByteArray& plain, const QByteArray& masterKey, qint64 chunkSize)
{
    EnvelopeFixture fixture;
    fixture.contentKey = random(32);
    const QByteArray prefix = random(7);
    // Rounds up: 10 bytes in chunks of 4 give (10 + 3) / 4 = 3 pieces of 4, 4 and 2 bytes, and a
    // body of 10 + 3 * 16 = 58 bytes. Empty input still gets one chunk, holding just a tag.
    // chunkSize must be above zero.
    const qint64 chunks = std::max<qint64>(1, (plain.size() + chunkSize - 1) / chunkSize);
    for (qint64 k = 0; k < chunks; ++k) {
        const QByteArray piece = plain.mid(k * chunkSize, chunkSize);
        // Counting starts at 1, and the loop below appends it big-endian, so the first chunk gets
        // 00 00 00 01. With the 7-byte prefix and the flag byte that makes a 12-byte nonce,
        // different for each chunk.
        const quint32 counter = quint32(k + 1);
        QByteArray nonce = prefix;
        for (int shift = 24; shift >= 0; shift -= 8)
            nonce.append(char((counter >> shift) & 0xFF));
        // The flag marks a final chunk that is shorter than a full one.
        nonce.append(char(k == chunks - 1 && piece.size() < chunkSize ? 1 : 0));
        fixture.body += aesGcmSeal(piece, fixture.contentKey, nonce);
    }
    // The body holds only ciphertext and tags, so the wrapped key, the nonce prefix and the
    // plaintext chunk size travel in the headers.
    fixture.headers.insert(QStringLiteral("x-amz-meta-key"), QString::fromLatin1(wrapKey(fixture.contentKey, masterKey).toBase64()));
    fixture.headers.insert(QStringLiteral("x-amz-meta-iv"), QString::fromLatin1(prefix.toBase64()));
    fixture.headers.insert(QStringLiteral("x-amz-meta-chunk"), QString::number(chunkSize));
    return fixture;
}

// Seals the plaintext in one piece with a single tag at the end. The full 12-byte nonce goes into
// the headers, whose names differ from the chunked form's.
EnvelopeFixture wholeObjectEnvelope(const QByteArray& plain, const QByteArray& masterKey)
{
    EnvelopeFixture fixture;
    fixture.contentKey = random(32);
    const QByteArray nonce = random(12);
    fixture.body = aesGcmSeal(plain, fixture.contentKey, nonce);
    fixture.headers.insert(QStringLiteral("x-amz-meta-x-amz-key-v2"),
                           QString::fromLatin1(wrapKey(fixture.contentKey, masterKey).toBase64()));
    fixture.headers.insert(QStringLiteral("x-amz-meta-x-amz-iv"), QString::fromLatin1(nonce.toBase64()));
    return fixture;
}

EnvelopeFixture bothEnvelopes(const QByteArray& plain, const QByteArray& masterKey, qint64 chunkSize)
{
    EnvelopeFixture fixture = chunkedEnvelope(plain, masterKey, chunkSize);
    const EnvelopeFixture other = wholeObjectEnvelope(plain, masterKey);
    // The names do not overlap, so both sets survive, but body and contentKey stay those of the
    // chunked form. The added headers carry another random key and nonce, so a reader that chose
    // them would fail authentication on this body.
    fixture.headers.insert(other.headers);
    return fixture;
}

// A fixed seed repeats the same bytes on every call, so a test can rebuild the expected content
// instead of keeping it.
QByteArray patternBytes(qint64 size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

} // namespace tessary::test
