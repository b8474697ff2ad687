#pragma once

#include "crypto/RcloneChunkCipher.h"

#include <QByteArray>
#include <QByteArrayView>

namespace tessary {

// Push-style encryption of a plaintext of known size into rclone's file format: every piece
// pushed gives the ciphertext it completes (possibly empty), so progress can follow the source.
// The header comes out exactly once, with the first piece; the short last block with the piece
// that brings the count to the declared size. Memory: one block plus the output of one piece.
class RcloneEncryptor {
public:
    // `startBlock` > 0 resumes mid-file: the first piece pushed is plaintext from offset
    // startBlock * 65536 and no header is emitted.
    RcloneEncryptor(const SecretBytes& derivedKey, QByteArrayView fileNonce, qint64 plainSize,
                    qint64 startBlock = 0);

    // Appends to `out` the ciphertext completed by `piece`. Throws ContentCipherError when the
    // source passes the declared size.
    void push(QByteArrayView piece, QByteArray& out);
    QByteArray push(QByteArrayView piece);
    // The source has ended: throws ContentCipherError unless it delivered the declared size
    // (an upload must never complete with a missing last block).
    void finish() const;

    qint64 plainSize() const { return plainSize_; }
    qint64 bytesSeen() const { return seen_; }

private:
    void sealInto(const char* plain, qsizetype size, QByteArray& out);

    RcloneChunkCipher cipher_;
    qint64 plainSize_;
    qint64 seen_;
    bool headerPending_;
    QByteArray pending_;
};

} // namespace tessary
