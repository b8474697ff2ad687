/*
 * Decrypts AES-256-GCM data fed in pieces of any size, either as one message with its tag at the
 * end or as a row of separately sealed chunks. Both classes work through startDecryption,
 * decryptInto and checkTag, in that order, because a GCM tag can be checked only once all the
 * ciphertext it covers has gone through the context. Plaintext is appended to the caller's array:
 * the stream class releases it ahead of the tag check, the chunk class only after it. Input goes
 * in through push() in order, and finish() must follow, as it handles the bytes push() held back.
 */
#include "crypto/EnvelopeCiphers.h"

#include "crypto/Envelope.h"

#include <QString>
#include <algorithm>
#include <openssl/evp.h>
#include <sodium.h>

namespace tessary {

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

// OpenSSL takes the key and nonce as bare pointers, so a short one would be read past its end;
// their sizes are settled here first.
void requireSize(QByteArrayView bytes, qsizetype size, const char* what)
{
    if (bytes.size() != size)
        throw EnvelopeFormatError(QStringLiteral("The %1 must be %2 bytes, is %3")
                                      .arg(QLatin1String(what)).arg(size).arg(bytes.size()));
}

// The nonce length is taken as given, so callers check it: 12 bytes for a whole object, and 7 + 4
// + 1 = 12 for a chunk.
CipherContext startDecryption(QByteArrayView key, QByteArrayView nonce)
{
    requireSize(key, EnvelopeHeaders::contentKeySize, "content key");
    CipherContext context(EVP_CIPHER_CTX_new());
    // The cipher is chosen first, because the nonce length can be set only on a context that has
    // one, and must be set before the nonce itself is passed in.
    if (!context
        || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1
        || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1
        || EVP_DecryptInit_ex(context.get(), nullptr, nullptr,
                              reinterpret_cast<const unsigned char*>(key.data()),
                              reinterpret_cast<const unsigned char*>(nonce.data())) != 1)
        throw EnvelopeAuthenticationError(QStringLiteral("AES-GCM could not be set up"));
    return context;
}

// Appends the plaintext of `input` to `out`. GCM keeps no partial block back, so each call yields
// as many bytes as it was given, and the pieces may be cut anywhere.
void decryptInto(EVP_CIPHER_CTX* context, QByteArrayView input, QByteArray& out)
{
    if (input.isEmpty())
        return;
    // An offset rather than a pointer, because resize() may move the buffer.
    const qsizetype at = out.size();
    out.resize(at + input.size());
    int written = 0;
    if (EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(out.data() + at), &written,
                          reinterpret_cast<const unsigned char*>(input.data()), int(input.size())) != 1) {
        out.resize(at);
        throw EnvelopeAuthenticationError(QStringLiteral("AES-GCM decryption failed"));
    }
    out.resize(at + written);
}

// Checks the tag; GCM has no buffered output, so nothing is appended.
void checkTag(EVP_CIPHER_CTX* context, QByteArrayView tag, const QString& what)
{
    // The control call takes a non-const pointer, hence the copy.
    QByteArray copy = tag.toByteArray();
    unsigned char rest[16];
    int written = 0;
    // The size is tested first because OpenSSL also accepts shortened GCM tags, which are weaker;
    // here it has to be the full 16 bytes.
    if (tag.size() != AesGcmStreamDecryptor::tagSize
        || EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, int(copy.size()), copy.data()) != 1
        || EVP_DecryptFinal_ex(context, rest, &written) != 1)
        throw EnvelopeAuthenticationError(what);
}

} // namespace

// Keeps the OpenSSL type out of the header. A null context_ also serves as the mark that the
// stream has ended.
struct AesGcmStreamDecryptor::Context {
    CipherContext cipher;
};

AesGcmStreamDecryptor::AesGcmStreamDecryptor(const SecretBytes& key, QByteArrayView nonce)
{
    requireSize(nonce, EnvelopeHeaders::wholeObjectNonceSize, "nonce");
    context_ = std::make_unique<Context>(Context{startDecryption(key.view(), nonce)});
    // The tail holds at most 16 bytes between calls, and at most 31 while a piece of up to 15
    // bytes is joined to it.
    tail_.reserve(2 * tagSize);
}

AesGcmStreamDecryptor::~AesGcmStreamDecryptor() = default;

// With 10 bytes in the tail, a 10-byte piece makes 20: the oldest 4 are decrypted and 16 stay. A
// 20-byte piece instead releases the whole tail, then its own first 4 bytes.
void AesGcmStreamDecryptor::push(QByteArrayView piece, QByteArray& out)
{
    if (!context_)
        throw EnvelopeAuthenticationError(QStringLiteral("The encrypted stream has already ended"));
    // The newest 16 bytes may be the tag: everything before them is ciphertext.
    if (piece.size() >= tagSize) {
        // At least 16 newer bytes follow, so the old tail cannot contain any of the tag. It goes
        // first to keep the ciphertext in order.
        decryptInto(context_->cipher.get(), tail_, out);
        decryptInto(context_->cipher.get(), piece.first(piece.size() - tagSize), out);
        tail_ = piece.last(tagSize).toByteArray();
        return;
    }
    tail_.append(piece);
    const qsizetype surplus = tail_.size() - tagSize;
    if (surplus > 0) {
        decryptInto(context_->cipher.get(), QByteArrayView(tail_).first(surplus), out);
        tail_.remove(0, surplus);
    }
}

void AesGcmStreamDecryptor::finish(QByteArray&)
{
    if (!context_)
        throw EnvelopeAuthenticationError(QStringLiteral("The encrypted stream has already ended"));
    // Taken out before the checks, so the stream counts as ended even when one of them throws.
    const auto context = std::move(context_);
    if (tail_.size() < tagSize)
        throw EnvelopeAuthenticationError(QStringLiteral("The encrypted object is shorter than its tag"));
    checkTag(context->cipher.get(), tail_, QStringLiteral("The encrypted object does not authenticate"));
}

QByteArray decryptWholeObjectAesGcm(QByteArrayView body, const SecretBytes& key, QByteArrayView nonce)
{
    AesGcmStreamDecryptor decryptor(key, nonce);
    QByteArray plain;
    // A body shorter than the tag would give a negative size, hence the 0. Reserving the full size
    // also keeps the plaintext in one buffer, which the wipe below then covers.
    plain.reserve(std::max<qsizetype>(body.size() - AesGcmStreamDecryptor::tagSize, 0));
    decryptor.push(body, plain);
    try {
        decryptor.finish(plain);
    } catch (...) {
        sodium_memzero(plain.data(), plain.size());
        throw;
    }
    return plain;
}

AesGcmChunkCipher::AesGcmChunkCipher(const SecretBytes& key, QByteArrayView noncePrefix, qint64 chunkSize)
    : key_(key.copy())
    , noncePrefix_(noncePrefix.toByteArray())
    , sealedSize_(qsizetype(chunkSize) + AesGcmStreamDecryptor::tagSize)
{
    requireSize(key.view(), EnvelopeHeaders::contentKeySize, "content key");
    requireSize(noncePrefix, EnvelopeHeaders::chunkNoncePrefixSize, "nonce prefix");
    if (chunkSize <= 0 || chunkSize > EnvelopeHeaders::maxChunkSize)
        throw EnvelopeFormatError(QStringLiteral("The chunk size %1 is out of range").arg(chunkSize));
}

// Chunk 258 gets the prefix, then 00 00 01 02, then the flag. As the position is part of the
// nonce, a chunk moved elsewhere fails its tag check.
void AesGcmChunkCipher::openChunk(QByteArrayView sealed, bool finalShort, QByteArray& out)
{
    if (sealed.size() < AesGcmStreamDecryptor::tagSize)
        throw EnvelopeAuthenticationError(QStringLiteral("The last encrypted chunk is shorter than its tag"));
    QByteArray nonce = noncePrefix_;
    for (int shift = 24; shift >= 0; shift -= 8)
        nonce.append(char((counter_ >> shift) & 0xFF));
    nonce.append(char(finalShort ? 1 : 0));

    // Each chunk is a GCM message of its own with its own nonce, so it needs a new context.
    const CipherContext context = startDecryption(key_.view(), nonce);
    const qsizetype at = out.size();
    const qsizetype cipherSize = sealed.size() - AesGcmStreamDecryptor::tagSize;
    try {
        decryptInto(context.get(), sealed.first(cipherSize), out);
        checkTag(context.get(), sealed.last(AesGcmStreamDecryptor::tagSize),
                 QStringLiteral("Encrypted chunk %1 does not authenticate").arg(counter_));
    } catch (...) {
        // None of a chunk's plaintext leaves before its tag is checked.
        sodium_memzero(out.data() + at, out.size() - at);
        out.resize(at);
        throw;
    }
    // Reached only after the tag matched, so a failed chunk does not use up its number.
    ++counter_;
}

// With a chunk size of 100 a sealed chunk is 116 bytes. If 100 are pending and 50 arrive, 16
// complete the chunk, it is opened, and the other 34 become the new pending bytes.
void AesGcmChunkCipher::push(QByteArrayView piece, QByteArray& out)
{
    if (finished_)
        throw EnvelopeAuthenticationError(QStringLiteral("The encrypted stream has already ended"));
    // A full sealed chunk is opened at once with flag 0, even when it turns out to be the last.
    if (!pending_.isEmpty()) {
        const qsizetype take = std::min(piece.size(), sealedSize_ - pending_.size());
        pending_.append(piece.first(take));
        piece = piece.sliced(take);
        if (pending_.size() < sealedSize_)
            return;
        openChunk(pending_, false, out);
        pending_.clear();
    }
    // Chunks that lie whole inside the piece are opened in place, without passing through
    // pending_.
    while (piece.size() >= sealedSize_) {
        openChunk(piece.first(sealedSize_), false, out);
        piece = piece.sliced(sealedSize_);
    }
    pending_.append(piece);
}

void AesGcmChunkCipher::finish(QByteArray& out)
{
    if (finished_)
        throw EnvelopeAuthenticationError(QStringLiteral("The encrypted stream has already ended"));
    // Set before the last chunk is opened, so that a failure there also ends the stream.
    finished_ = true;
    if (!pending_.isEmpty())
        openChunk(pending_, true, out);
    pending_ = QByteArray();
}

} // namespace tessary
