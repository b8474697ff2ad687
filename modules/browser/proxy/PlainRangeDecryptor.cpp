/*
 * Cuts a streamed encrypted reply into runs of blocks and trims their plaintext to the requested
 * range. The caller alternates gather() and takeRun(), then passes each opened run to trim() in
 * the order the runs were taken, since trim() counts skipped and sent bytes across calls.
 */
#include "browser/proxy/PlainRangeDecryptor.h"

#include "crypto/RcloneChunkCipher.h"

#include <algorithm>
#include <cstring>

namespace tessary {

PlainRangeDecryptor::PlainRangeDecryptor(SharedSecret derivedKey, QByteArray fileNonce, qint64 firstBlock,
                                         qint64 headerBytes, qint64 skip, qint64 length, qint64 replyLength)
    : derivedKey_(std::move(derivedKey))
    , fileNonce_(std::move(fileNonce))
    , firstBlock_(firstBlock)
    , headerLeft_(headerBytes)
    , skip_(skip)
    , length_(length)
    , replyLength_(replyLength - headerBytes)
{
}

void PlainRangeDecryptor::startRun()
{
    // The buffer gets the size of a full run or of what the reply still owes, so a full buffer
    // means the run is complete either way.
    gathering_.resize(std::min(runBlocks * RcloneChunkCipher::sealedBlockSize, replyLength_ - cut_));
    gathered_ = 0;
}

void PlainRangeDecryptor::gather(QIODevice& reply)
{
    if (headerLeft_ > 0) {
        // A failed skip returns -1, which must not raise the count of header bytes left.
        headerLeft_ -= std::max<qint64>(reply.skip(headerLeft_), 0);
        if (headerLeft_ > 0)
            return;
    }
    if (gathering_.isEmpty())
        startRun();
    const qint64 wanted = gathering_.size() - gathered_;
    if (wanted == 0)
        return;
    // A read asking for more than the reply holds is also what lets Qt read further ahead.
    const qint64 read = reply.read(gathering_.data() + gathered_, wanted);
    gathered_ += std::max<qint64>(read, 0);
    replyDrained_ = read < wanted;
}

std::optional<SealedRun> PlainRangeDecryptor::takeRun()
{
    constexpr qint64 sealed = RcloneChunkCipher::sealedBlockSize;
    // Whole blocks go out once the reply holds no more for now: a slow reply streams block by block.
    const qint64 size = gathered_ == gathering_.size() ? gathered_ : replyDrained_ ? gathered_ / sealed * sealed : 0;
    if (size == 0)
        return std::nullopt;
    QByteArray blocks = std::move(gathering_);
    const qint64 carried = gathered_ - size;
    // Runs before the last are whole blocks, so the division is exact: with first block 5 and four
    // blocks already cut, this run starts at block 9.
    const qint64 firstBlock = firstBlock_ + cut_ / sealed;
    cut_ += size;
    gathering_ = QByteArray();
    gathered_ = 0;
    if (carried > 0) {
        // The new buffer is sized from cut_, so this must follow its advance; the bytes of the
        // unfinished block then move to the front.
        startRun();
        std::memcpy(gathering_.data(), blocks.constData() + size, size_t(carried));
        gathered_ = carried;
    }
    blocks.truncate(size);
    return SealedRun(derivedKey_, fileNonce_, firstBlock, std::move(blocks));
}

QByteArray PlainRangeDecryptor::trim(QByteArray plain)
{
    // With skip 100, length 50 and 400 bytes of plaintext, 100 are dropped, 50 kept and the other
    // 250 cut off.
    const qint64 dropped = std::min(skip_, qint64(plain.size()));
    skip_ -= dropped;
    const qint64 kept = std::min(qint64(plain.size()) - dropped, length_ - sent_);
    sent_ += kept;
    plain.remove(0, dropped);
    plain.truncate(kept);
    return plain;
}

} // namespace tessary
