/*
 * Reads a device as a stream of byte pieces and reshapes such streams into buffers of a set or
 * minimum size. The stages are pull-driven: each asks its source for the next piece only when its
 * own consumer wants more, so a slow consumer holds back the reading. Order and content of the
 * bytes are kept; only the borders between pieces move.
 */
#include "storage/MultipartUploadStreams.h"

#include "storage/ObjectUploadError.h"

#include <QIODevice>
#include <QCoro/QCoroIODevice>
#include <algorithm>
#include <utility>
#include <stdexcept>

namespace tessary {

namespace {

QCoro::AsyncGenerator<QByteArray> rechunked(qint64 bufferSize, QCoro::AsyncGenerator<QByteArray> stream)
{
    QByteArray held;
    QCORO_FOREACH(const QByteArray& piece, stream) {
        // The shortcut needs `held` to be empty, or this piece would overtake bytes that came
        // before it.
        if (held.isEmpty() && piece.size() == bufferSize) {
            co_yield QByteArray(piece); // already a whole buffer: passed on, shared, not copied
            continue;
        }
        qsizetype offset = 0;
        while (offset < piece.size()) {
            if (held.isEmpty())
                held.reserve(static_cast<qsizetype>(bufferSize));
            // Takes what the piece still has or what the buffer still lacks, whichever is less.
            // With a size of 4 and pieces of 3 and 6 bytes, the buffers are 4, 4 and 1 bytes long.
            const qsizetype take = std::min<qsizetype>(piece.size() - offset, bufferSize - held.size());
            held.append(piece.constData() + offset, take);
            offset += take;
            // The consumer takes the buffer (a part in flight); the next one is allocated when
            // its first byte arrives.
            if (held.size() == bufferSize)
                co_yield std::exchange(held, QByteArray());
        }
    }
    if (!held.isEmpty())
        co_yield std::move(held);
}

// Pieces are never split: with a minimum of 5 and pieces of 3, 4 and 1 bytes, the buffers are 7
// and 1 bytes long.
QCoro::AsyncGenerator<QByteArray> gathered(qint64 minSize, QCoro::AsyncGenerator<QByteArray> stream)
{
    QByteArray held;
    bool yielded = false;
    QCORO_FOREACH(const QByteArray& piece, stream) {
        held += piece;
        if (held.size() >= minSize) {
            yielded = true;
            co_yield std::exchange(held, QByteArray());
        }
    }
    // The flag tells an input without bytes, which still gives one empty buffer, from one whose
    // last buffer has just gone out, which gives nothing more.
    if (!held.isEmpty() || !yielded)
        co_yield std::move(held);
}

} // namespace

// Kept apart from the generator because a generator's body runs only once it is iterated; here the
// size check throws at the call itself.
QCoro::AsyncGenerator<QByteArray> rechunkStream(qint64 bufferSize, QCoro::AsyncGenerator<QByteArray> stream)
{
    if (bufferSize < 1)
        throw std::invalid_argument(std::to_string(bufferSize) + " is an invalid value for the `bufferSize` argument");
    return rechunked(bufferSize, std::move(stream));
}

QCoro::AsyncGenerator<QByteArray> gatherChunks(qint64 minSize, QCoro::AsyncGenerator<QByteArray> stream)
{
    return gathered(minSize, std::move(stream));
}

QCoro::AsyncGenerator<QByteArray> deviceChunks(QIODevice* device, qint64 pieceSize)
{
    while (true) {
        // No larger than what the device holds: a stream that trickles in would otherwise cost a
        // whole piece per read.
        const qint64 available = device->bytesAvailable();
        // Zero available bytes may mean the end or just nothing yet, so a full piece is tried and
        // the result of the read decides.
        const qint64 size = available > 0 ? std::min(pieceSize, available) : pieceSize;
        // The buffer starts uninitialised; the truncation below keeps unread bytes from being
        // passed on.
        QByteArray piece(static_cast<qsizetype>(size), Qt::Uninitialized);
        const qint64 read = device->read(piece.data(), size);
        if (read < 0)
            throw ObjectUploadSourceError(device->errorString());
        if (read > 0) {
            piece.truncate(static_cast<qsizetype>(read));
            co_yield std::move(piece);
        } else if (!device->isSequential() || device->atEnd()) {
            co_return;
        } else {
            co_await qCoro(device).waitForReadyRead(-1);
        }
    }
}

} // namespace tessary
