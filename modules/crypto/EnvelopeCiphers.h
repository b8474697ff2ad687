#pragma once

#include "platform/SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

namespace tessary {

// AES-256-GCM decryption of one message fed in pieces, with the 16-byte tag at the end of the
// input: the last 16 bytes received are held back as the tag, so the caller needs no length.
// Plaintext comes out before the tag is checked: a caller must keep it away from the user's
// files until finish() has returned.
class AesGcmStreamDecryptor {
public:
    static constexpr qsizetype tagSize = 16;

    // key: 32 bytes; nonce: 12 bytes (EnvelopeFormatError otherwise). No associated data.
    AesGcmStreamDecryptor(const SecretBytes& key, QByteArrayView nonce);
    ~AesGcmStreamDecryptor();
    AesGcmStreamDecryptor(const AesGcmStreamDecryptor&) = delete;
    AesGcmStreamDecryptor& operator=(const AesGcmStreamDecryptor&) = delete;

    void push(QByteArrayView piece, QByteArray& out);
    // Checks the tag; throws EnvelopeAuthenticationError when it does not match or the input was
    // shorter than a tag.
    void finish(QByteArray& out);

private:
    struct Context;
    std::unique_ptr<Context> context_;
    QByteArray tail_;
};

// The whole body (ciphertext then tag) in one piece.
QByteArray decryptWholeObjectAesGcm(QByteArrayView body, const SecretBytes& key, QByteArrayView nonce);

// The chunked envelope body: sealed chunks of chunk size + 16 bytes (the last may be shorter),
// chunk k (from 1) under the nonce prefix + k (4 bytes, big-endian) + a flag byte that is 1 only
// for a final chunk shorter than a full one. A chunk's plaintext comes out only once its tag has
// been checked; memory holds one sealed chunk.
class AesGcmChunkCipher {
public:
    AesGcmChunkCipher(const SecretBytes& key, QByteArrayView noncePrefix, qint64 chunkSize);
    AesGcmChunkCipher(const AesGcmChunkCipher&) = delete;
    AesGcmChunkCipher& operator=(const AesGcmChunkCipher&) = delete;

    void push(QByteArrayView piece, QByteArray& out);
    // The body has ended: decrypts what is left as the final chunk.
    void finish(QByteArray& out);

private:
    void openChunk(QByteArrayView sealed, bool finalShort, QByteArray& out);

    SecretBytes key_;
    QByteArray noncePrefix_;
    qsizetype sealedSize_;
    quint32 counter_ = 1;
    QByteArray pending_;
    bool finished_ = false;
};

} // namespace tessary
