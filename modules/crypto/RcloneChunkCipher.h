#pragma once

#include "platform/SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <array>

namespace tessary {

// The block layer of rclone crypt's file format: a 32-byte header ("RCLONE\0\0" + 24-byte file
// nonce) followed by 64 KiB plaintext blocks, each sealed with XSalsa20-Poly1305 (secretbox,
// 16-byte tag first) under the data key, the nonce of block i being the file nonce read as a
// little-endian number plus i. Pure: no I/O, no buffering; the stream layers build on it.
class RcloneChunkCipher {
public:
    static constexpr qsizetype blockSize = 65536;
    static constexpr qsizetype tagSize = 16;
    static constexpr qsizetype sealedBlockSize = blockSize + tagSize;
    static constexpr qsizetype magicSize = 8;
    static constexpr qsizetype nonceSize = 24;
    static constexpr qsizetype headerSize = magicSize + nonceSize;

    // Where to start reading the ciphertext to decrypt from a plaintext offset.
    struct SeekPoint {
        qint64 block = 0;        // counter to start the cipher at
        qint64 cipherOffset = 0; // ciphertext offset of that block
        qint64 skipPlain = 0;    // plaintext bytes to drop from the first block
    };

    static QByteArrayView fileMagic();
    // 32 + n + 16 * ceil(n / 65536).
    static qint64 encryptedSize(qint64 plainSize);
    // The inverse; throws ContentCipherError for a size no plaintext encrypts to.
    static qint64 plainSize(qint64 encryptedSize);
    static SeekPoint seekPoint(qint64 plainOffset);
    // Adds n (>= 0, else std::invalid_argument) to the 24-byte little-endian nonce; a carry out
    // of the last byte is dropped.
    static void addToNonce(unsigned char* nonce, qint64 n);

    // `derivedKey`: the 80-byte derived key (only the data key is used). `counter`: index of the
    // next block, non-zero to start mid-file at a block boundary.
    RcloneChunkCipher(const SecretBytes& derivedKey, QByteArrayView fileNonce, qint64 counter = 0);
    ~RcloneChunkCipher();
    RcloneChunkCipher(const RcloneChunkCipher&) = delete;
    RcloneChunkCipher& operator=(const RcloneChunkCipher&) = delete;

    QByteArray header() const;
    QByteArrayView fileNonce() const;
    qint64 counter() const { return counter_; }
    void setCounter(qint64 counter);

    // Seals `size` (1 to 65536) plaintext bytes into `out` (size + 16 bytes) as the next block.
    void seal(const char* plain, qsizetype size, char* out);
    // Opens the next sealed block (17 to 65552 bytes) into `out` (size - 16 bytes). Throws
    // ContentCipherError when it does not authenticate; `out` then holds no plaintext.
    void open(const char* sealed, qsizetype size, char* out);

private:
    std::array<unsigned char, 32> key_{};
    std::array<unsigned char, nonceSize> fileNonce_{};
    std::array<unsigned char, nonceSize> nonce_{};
    qint64 counter_ = 0;
};

} // namespace tessary
