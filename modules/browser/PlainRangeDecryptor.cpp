/*
 * Counts encrypted bytes in and plaintext bytes out to cut one range reply down to the promised
 * plaintext.
 */
#include "browser/PlainRangeDecryptor.h"

#include <algorithm>

namespace tessary {

PlainRangeDecryptor::PlainRangeDecryptor(const SecretBytes& derivedKey, QByteArrayView fileNonce, qint64 firstBlock,
                                         qint64 skip, qint64 length, qint64 replyLength)
    : decryptor_(derivedKey, fileNonce, firstBlock), skip_(skip), length_(length), replyLength_(replyLength)
{
}

QByteArray PlainRangeDecryptor::take(QByteArrayView piece)
{
    received_ += piece.size();
    QByteArray out;
    decryptor_.push(piece, out);
    if (received_ == replyLength_)
        decryptor_.finish(out);
    // The skip can span several calls: with 100 to skip and 60 bytes opened, all 60 go and 40 stay
    // for the next piece.
    const qint64 dropped = std::min(skip_, qint64(out.size()));
    skip_ -= dropped;
    const qint64 kept = std::min(qint64(out.size()) - dropped, length_ - sent_);
    sent_ += kept;
    out.remove(0, dropped);
    out.truncate(kept);
    return out;
}

} // namespace tessary
