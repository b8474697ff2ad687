#pragma once

#include "crypto/RcloneDecryptor.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

namespace tessary {

// Turns the encrypted bytes of one range reply, piece by piece and in order, into exactly the
// plaintext a player asked for: every complete block is opened as it arrives, the final short
// block once the reply's last byte is in; the bytes of the first block before the range's start
// are dropped, and nothing past the promised length is passed on. Holds at most one partial
// sealed block; a block that fails authentication throws ContentCipherError and none of its
// plaintext is passed on.
class PlainRangeDecryptor {
public:
    // `firstBlock`: the block the reply starts with; `skip`: plaintext bytes to drop from it;
    // `length`: plaintext bytes promised; `replyLength`: the reply's encrypted length.
    PlainRangeDecryptor(const SecretBytes& derivedKey, QByteArrayView fileNonce, qint64 firstBlock, qint64 skip,
                        qint64 length, qint64 replyLength);

    // The plaintext to send for the next piece of the reply (possibly empty).
    QByteArray take(QByteArrayView piece);
    // Every promised byte has been passed on.
    bool complete() const { return sent_ == length_; }

private:
    RcloneDecryptor decryptor_;
    qint64 skip_;
    qint64 length_;
    qint64 replyLength_;
    qint64 received_ = 0;
    qint64 sent_ = 0;
};

} // namespace tessary
