#pragma once

#include "browser/proxy/SealedRun.h"
#include "platform/SharedSecret.h"

#include <QByteArray>
#include <QIODevice>
#include <QtGlobal>
#include <optional>

namespace tessary {

// Turns the encrypted bytes of one range reply into exactly the plaintext a player asked for. The
// object's header, when the reply starts with it, is dropped (the file nonce comes with the
// address); the rest is read, in order, into runs of whole sealed blocks, which open independently of each
// other; their plaintext, handed back in the same order, is trimmed: the bytes of the first
// block before the range's start are dropped, and nothing past the promised length is passed on.
// The final short block is cut only once the reply's last byte is in.
class PlainRangeDecryptor {
public:
    static constexpr qint64 runBlocks = 4;

    // `firstBlock`: the first block in the reply; `headerBytes`: the object's header bytes before
    // it; `skip`: plaintext bytes to drop from it; `length`: plaintext bytes promised;
    // `replyLength`: the reply's encrypted length, header included.
    PlainRangeDecryptor(SharedSecret derivedKey, QByteArray fileNonce, qint64 firstBlock, qint64 headerBytes,
                        qint64 skip, qint64 length, qint64 replyLength);

    // Reads from `reply` into the run being gathered, no more than completes it, once the header
    // is passed.
    void gather(QIODevice& reply);
    // The gathered run: runBlocks whole sealed blocks, or the rest of the reply (ending in the final
    // short block) once it is all in, or, when the last gather emptied the reply, the whole blocks
    // gathered so far; nullopt while not even one block is.
    std::optional<SealedRun> takeRun();
    // The plaintext to send for the next run's plaintext (possibly empty).
    QByteArray trim(QByteArray plain);
    // Every promised byte has been passed on.
    bool complete() const { return sent_ == length_; }

private:
    void startRun();

    SharedSecret derivedKey_;
    QByteArray fileNonce_;
    qint64 firstBlock_;
    qint64 headerLeft_;
    qint64 skip_;
    qint64 length_;
    qint64 replyLength_;
    QByteArray gathering_;
    qint64 gathered_ = 0;
    bool replyDrained_ = false;
    qint64 cut_ = 0;
    qint64 sent_ = 0;
};

} // namespace tessary
