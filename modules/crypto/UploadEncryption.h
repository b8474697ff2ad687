#pragma once

#include "crypto/RcloneEncryptor.h"

#include <QByteArray>
#include <memory>
#include <qcoro/qcoroasyncgenerator.h>

namespace tessary {

// What one upload stream needs: the plaintext size it declared, a running count of the bytes
// read from the source, and the cipher (none when the profile does not encrypt).
struct UploadStreamState {
    qint64 declaredSize = 0;
    qint64 bytesRead = 0;
    std::unique_ptr<RcloneEncryptor> cipher;
};

// The upload stage between the file and the request body: yields one output for every source
// piece, an empty one included, so progress flows while the object streams. With a cipher the
// output is rclone's format (header once, last block with the piece that completes the declared
// size); without, the pieces pass unchanged. A source that passes the declared size or ends
// short of it fails the stream with ContentCipherError. `state` must outlive the generator.
QCoro::AsyncGenerator<QByteArray> encryptUploadStream(QCoro::AsyncGenerator<QByteArray> source,
                                                      UploadStreamState& state);

} // namespace tessary
