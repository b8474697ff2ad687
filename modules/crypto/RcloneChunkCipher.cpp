/*
 * Seals and opens the blocks of rclone's encrypted file format and converts plaintext sizes and
 * offsets into encrypted ones. Besides the key and file nonce, an object holds only its position:
 * the nonce of the next block and that block's number, which advance together. seal() and open()
 * both work at this position and move it on by one, so blocks must be passed in file order, with
 * setCounter() for jumps. Sealing different data twice at one position would reuse a nonce and
 * must not happen.
 */
#include "crypto/RcloneChunkCipher.h"

#include "crypto/CryptoErrors.h"
#include "crypto/KeyMaterial.h"
#include "crypto/Sodium.h"

#include <QString>
#include <cstring>
#include <sodium.h>
#include <stdexcept>

namespace tessary {

// libsodium receives bare pointers, so its sizes must equal those that the buffers and the size
// arithmetic here are built on.
static_assert(crypto_secretbox_MACBYTES == RcloneChunkCipher::tagSize);
static_assert(crypto_secretbox_NONCEBYTES == RcloneChunkCipher::nonceSize);
static_assert(crypto_secretbox_KEYBYTES == 32);

QByteArrayView RcloneChunkCipher::fileMagic()
{
    // Static, so the returned view stays valid. The length is passed explicitly because the two
    // zero bytes belong to the magic.
    static constexpr char magic[magicSize] = {'R', 'C', 'L', 'O', 'N', 'E', '\0', '\0'};
    return QByteArrayView(magic, magicSize);
}

// The division rounds up: 65536 bytes need one tag (65584 in all), 65537 need two (65601), and an
// empty file is the header alone.
qint64 RcloneChunkCipher::encryptedSize(qint64 plainSize)
{
    if (plainSize < 0)
        throw std::invalid_argument("A plaintext size cannot be negative");
    return headerSize + plainSize + tagSize * ((plainSize + blockSize - 1) / blockSize);
}

qint64 RcloneChunkCipher::plainSize(qint64 encryptedSize)
{
    const qint64 body = encryptedSize - headerSize;
    const qint64 lastSealed = body % sealedBlockSize;
    // A last block of 1 to 16 bytes would be at most a tag without data, which no plaintext
    // produces. For 65601 the body is 65569, which leaves 17 over and gives 65569 - 2 * 16 =
    // 65537.
    if (body < 0 || (lastSealed != 0 && lastSealed <= tagSize))
        throw ContentCipherError(
            QStringLiteral("%1 bytes is not the size of an encrypted file").arg(encryptedSize));
    return body - tagSize * ((body + sealedBlockSize - 1) / sealedBlockSize);
}

// Offset 70000 lies in block 1, at ciphertext offset 32 + 65552 = 65584, with 4464 bytes to skip.
// Reading starts at the block's beginning because its tag covers the whole block.
RcloneChunkCipher::SeekPoint RcloneChunkCipher::seekPoint(qint64 plainOffset)
{
    if (plainOffset < 0)
        throw std::invalid_argument("A plaintext offset cannot be negative");
    const qint64 block = plainOffset / blockSize;
    return {block, headerSize + sealedBlockSize * block, plainOffset % blockSize};
}

void RcloneChunkCipher::addToNonce(unsigned char* nonce, qint64 n)
{
    if (n < 0)
        throw std::invalid_argument(QStringLiteral("Invalid value for n: %1").arg(n).toStdString());
    // `carry` holds the rest of n plus any overflow from the byte before: adding 1 to FF 00 gives
    // 00 01. It ends early once nothing is left to add.
    quint64 carry = static_cast<quint64>(n);
    for (qsizetype i = 0; i < nonceSize && carry != 0; ++i) {
        carry += nonce[i];
        nonce[i] = static_cast<unsigned char>(carry & 0xFF);
        carry >>= 8;
    }
}

RcloneChunkCipher::RcloneChunkCipher(const SecretBytes& derivedKey, QByteArrayView fileNonce,
                                     qint64 counter)
{
    ensureSodium();
    // Has to precede dataKey(), which slices without a length check of its own.
    DerivedKey::require(derivedKey);
    if (fileNonce.size() != nonceSize)
        throw std::invalid_argument("The file nonce must be 24 bytes long");
    std::memcpy(key_.data(), DerivedKey::dataKey(derivedKey).data(), key_.size());
    std::memcpy(fileNonce_.data(), fileNonce.data(), nonceSize);
    setCounter(counter);
}

RcloneChunkCipher::~RcloneChunkCipher() { sodium_memzero(key_.data(), key_.size()); }

QByteArray RcloneChunkCipher::header() const
{
    QByteArray header;
    header.reserve(headerSize);
    header.append(fileMagic());
    header.append(fileNonce());
    return header;
}

QByteArrayView RcloneChunkCipher::fileNonce() const
{
    return QByteArrayView(reinterpret_cast<const char*>(fileNonce_.data()), nonceSize);
}

void RcloneChunkCipher::setCounter(qint64 counter)
{
    // Starts again from the file nonce, so the position can move backwards as well as forwards.
    nonce_ = fileNonce_;
    addToNonce(nonce_.data(), counter);
    counter_ = counter;
}

// `size` must be within 1 to 65536, and only a file's last block may be shorter than the maximum,
// since seekPoint() counts in full blocks.
void RcloneChunkCipher::seal(const char* plain, qsizetype size, char* out)
{
    Q_ASSERT(size > 0 && size <= blockSize);
    crypto_secretbox_easy(reinterpret_cast<unsigned char*>(out),
                          reinterpret_cast<const unsigned char*>(plain),
                          static_cast<unsigned long long>(size), nonce_.data(), key_.data());
    // The next block must get a different nonce: two blocks sealed with the same key and nonce
    // would reveal how their plaintexts differ.
    addToNonce(nonce_.data(), 1);
    ++counter_;
}

void RcloneChunkCipher::open(const char* sealed, qsizetype size, char* out)
{
    if (size <= tagSize || size > sealedBlockSize)
        throw ContentCipherError(
            QStringLiteral("Encrypted block %1 is truncated (%2 bytes)").arg(counter_).arg(size));
    // The tag is verified before anything is decrypted. A failure throws ahead of the advance
    // below, so the position stays at the failed block.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out),
                                   reinterpret_cast<const unsigned char*>(sealed),
                                   static_cast<unsigned long long>(size), nonce_.data(), key_.data())
        != 0)
        throw ContentCipherError(
            QStringLiteral("Encrypted block %1 failed authentication (wrong key or damaged data)")
                .arg(counter_));
    addToNonce(nonce_.data(), 1);
    ++counter_;
}

} // namespace tessary
