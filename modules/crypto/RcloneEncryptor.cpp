/*
 * Cuts a plaintext of declared size into blocks and seals each one as soon as it is full. seen_
 * counts the offset in the whole file, and when it reaches plainSize_ push seals the short last
 * block as well, so finish has nothing to emit and only checks the count. Blocks must be sealed in
 * file order, because seal is given no block number.
 */
#include "crypto/RcloneEncryptor.h"

#include "crypto/CryptoErrors.h"

#include <QString>
#include <algorithm>
#include <stdexcept>

namespace tessary {

RcloneEncryptor::RcloneEncryptor(const SecretBytes& derivedKey, QByteArrayView fileNonce,
                                 qint64 plainSize, qint64 startBlock)
    : cipher_(derivedKey, fileNonce, startBlock)
    , plainSize_(plainSize)
    , seen_(startBlock * RcloneChunkCipher::blockSize)
    , headerPending_(startBlock == 0)
{
    // Starting exactly at the end is allowed: nothing is then left to seal.
    if (plainSize < 0 || startBlock < 0 || seen_ > plainSize)
        throw std::invalid_argument("Invalid plaintext size or start block for encryption");
    pending_.reserve(RcloneChunkCipher::blockSize);
}

void RcloneEncryptor::sealInto(const char* plain, qsizetype size, QByteArray& out)
{
    const qsizetype at = out.size();
    out.resize(at + size + RcloneChunkCipher::tagSize);
    cipher_.seal(plain, size, out.data() + at);
}

void RcloneEncryptor::push(QByteArrayView piece, QByteArray& out)
{
    if (piece.size() > plainSize_ - seen_)
        throw ContentCipherError(
            QStringLiteral("The source delivered more than the %1 bytes declared for it").arg(plainSize_));
    seen_ += piece.size();
    // A block shorter than blockSize may be sealed only as the last. For a declared 100,000 bytes
    // pushed as 60,000 and 40,000, the first call gives just the 32-byte header; the second fills
    // the block with 5,536 bytes, seals it, and then seals the remaining 34,464 as the last block.
    const bool last = seen_ == plainSize_;

    const qsizetype blocks = (pending_.size() + piece.size()) / RcloneChunkCipher::blockSize + 1;
    out.reserve(out.size() + RcloneChunkCipher::headerSize + piece.size() + pending_.size()
                + blocks * RcloneChunkCipher::tagSize);
    // A file of 0 bytes still needs one push of an empty piece to get its header.
    if (headerPending_) {
        out.append(cipher_.header());
        headerPending_ = false;
    }
    if (!pending_.isEmpty()) {
        const qsizetype take = std::min(piece.size(), RcloneChunkCipher::blockSize - pending_.size());
        pending_.append(piece.first(take));
        piece = piece.sliced(take);
        if (pending_.size() < RcloneChunkCipher::blockSize && !last)
            return;
        sealInto(pending_.constData(), pending_.size(), out);
        pending_.resize(0); // keeps the capacity: no allocation per block
    }
    // Whole blocks are sealed straight from the piece, without a copy into the buffer.
    while (piece.size() >= RcloneChunkCipher::blockSize) {
        sealInto(piece.data(), RcloneChunkCipher::blockSize, out);
        piece = piece.sliced(RcloneChunkCipher::blockSize);
    }
    if (last && !piece.isEmpty())
        sealInto(piece.data(), piece.size(), out);
    else
        pending_.append(piece);
}

QByteArray RcloneEncryptor::push(QByteArrayView piece)
{
    QByteArray out;
    push(piece, out);
    return out;
}

void RcloneEncryptor::finish() const
{
    if (seen_ != plainSize_)
        throw ContentCipherError(QStringLiteral("The source ended after %1 bytes, %2 were declared")
                                     .arg(seen_).arg(plainSize_));
}

} // namespace tessary
