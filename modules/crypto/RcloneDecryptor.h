#pragma once

#include "crypto/RcloneChunkCipher.h"
#include "platform/SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace tessary {

// Push-style decryption of an object body in rclone's file format, fed in pieces of any size.
// Read from the start, the body is recognised by its magic however the first 32 bytes are split;
// a body that does not begin with the magic is plain and passes through unchanged (plain objects
// in an encrypted profile stay readable). Each sealed block is opened as soon as it is complete;
// a block that fails authentication ends the stream with ContentCipherError and none of its
// plaintext is passed on. Memory: one sealed block plus the output of one piece.
class RcloneDecryptor {
public:
    // A body read from its first byte.
    explicit RcloneDecryptor(const SecretBytes& derivedKey);
    // A body that starts at block `startBlock` of a file whose header (and so nonce) is known:
    // the range reads of SeekPoint.
    RcloneDecryptor(const SecretBytes& derivedKey, QByteArrayView fileNonce, qint64 startBlock);

    // Appends to `out` the plaintext completed by `piece`.
    void push(QByteArrayView piece, QByteArray& out);
    QByteArray push(QByteArrayView piece);
    // The body has ended: appends the last block's plaintext. Throws ContentCipherError for a
    // truncated header or block.
    void finish(QByteArray& out);
    QByteArray finish();

    // Known once the first 8 bytes (or the whole body) have been seen.
    bool isPlain() const { return state_ == State::Plain; }
    bool isEncrypted() const { return state_ == State::Blocks; }

private:
    enum class State { Detecting, Header, Blocks, Plain, Failed, Finished };

    void pushBlocks(QByteArrayView piece, QByteArray& out);
    void openInto(const char* sealed, qsizetype size, QByteArray& out);
    void fail(const QString& message);

    SecretBytes key_; // until the header has given the nonce
    State state_;
    QByteArray head_;
    std::optional<RcloneChunkCipher> cipher_;
    QByteArray pending_;
};

} // namespace tessary
