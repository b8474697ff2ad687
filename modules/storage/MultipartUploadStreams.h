#pragma once

#include <QByteArray>
#include <QCoro/QCoroAsyncGenerator>

class QIODevice;

namespace tessary {

// Stream shapers that turn whatever a source yields into the buffers an upload sends. Each holds
// at most one output buffer (plus the piece just received) in memory.

// Chunks of exactly bufferSize bytes, then the rest (1 to bufferSize bytes); nothing for an
// empty input. Throws std::invalid_argument at once for a size below 1.
QCoro::AsyncGenerator<QByteArray> rechunkStream(qint64 bufferSize, QCoro::AsyncGenerator<QByteArray> stream);

// Collects pieces until at least minSize bytes are held and yields them as one buffer (which may
// be longer); at the end the rest, or one empty buffer when the input yielded nothing at all.
QCoro::AsyncGenerator<QByteArray> gatherChunks(qint64 minSize, QCoro::AsyncGenerator<QByteArray> stream);

// The device read to its end in pieces of at most pieceSize bytes, waiting for readyRead when a
// sequential device has nothing yet. A read error throws ObjectUploadSourceError with the
// device's errorString(). The device must outlive the stream.
QCoro::AsyncGenerator<QByteArray> deviceChunks(QIODevice* device, qint64 pieceSize = 65536);

} // namespace tessary
