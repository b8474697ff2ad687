/*
 * Produces the encrypted file on demand: the header first, then each plaintext block sealed with
 * its tag. The cipher's counter names the next plaintext block; plain_ collects that block, and
 * out_ holds finished bytes that did not fit the caller's buffer. readData() drains out_ before it
 * has fillBlock() read more, and seek() rebuilds this state through positionAt(). A failure sticks
 * until a successful repositioning or a new seek attempt clears it.
 */
#include "crypto/EncryptingDevice.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace tessary {

namespace {
constexpr qsizetype tagSize = RcloneChunkCipher::tagSize;
}

EncryptingDevice::EncryptingDevice(QIODevice* source, qint64 plainSize, const SecretBytes& derivedKey,
                                   QByteArrayView fileNonce, QObject* parent)
    : QIODevice(parent)
    , source_(source)
    , plainSize_(plainSize)
    , cipher_(derivedKey, fileNonce, 0)
    , plain_(RcloneChunkCipher::blockSize, Qt::Uninitialized)
    , out_(RcloneChunkCipher::sealedBlockSize, Qt::Uninitialized)
{
    if (!source || !source->isReadable())
        throw std::invalid_argument("The source to encrypt must be open for reading");
    if (plainSize < 0)
        throw std::invalid_argument("A plaintext size cannot be negative");
    // A reader that got nothing because the source was waiting is woken by these signals. The end
    // of the source is signalled too, so that the reader comes back and learns whether the data
    // was complete.
    connect(source, &QIODevice::readyRead, this, &QIODevice::readyRead);
    connect(source, &QIODevice::readChannelFinished, this, [this] {
        sourceFinished_ = true;
        Q_EMIT readyRead();
    });
    // Queues the header as the first output; a sequential source is left where it stands.
    positionAt(0);
    // Unbuffered: reads arrive here with the caller's buffer, so whole blocks are sealed into it.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool EncryptingDevice::isSequential() const { return source_ && source_->isSequential(); }

qint64 EncryptingDevice::size() const { return RcloneChunkCipher::encryptedSize(plainSize_); }

bool EncryptingDevice::atEnd() const
{
    // Relies on seal() advancing the counter, so counter times block size is the plaintext already
    // consumed. An empty source is at its end once the header is handed out.
    return outPos_ == outSize_ && cipher_.counter() * RcloneChunkCipher::blockSize >= plainSize_;
}

qint64 EncryptingDevice::bytesAvailable() const
{
    if (!isSequential())
        return QIODevice::bytesAvailable();
    // Source bytes are counted as plaintext, without the tags still to be added.
    return (outSize_ - outPos_) + (source_ ? source_->bytesAvailable() : 0);
}

qsizetype EncryptingDevice::blockLength(qint64 block) const
{
    const qint64 remaining = plainSize_ - block * RcloneChunkCipher::blockSize;
    // With blocks of 65536 bytes and a plaintext of 100000, block 0 has 65536 bytes, block 1 has
    // 34464 and block 2 has 0, which marks the end.
    return static_cast<qsizetype>(std::clamp<qint64>(remaining, 0, RcloneChunkCipher::blockSize));
}

bool EncryptingDevice::seek(qint64 pos)
{
    // The state is moved before the base class position, so a refused move leaves the reported
    // position unchanged. The end itself, pos == size(), is a valid target.
    if (isSequential() || pos < 0 || pos > size() || !positionAt(pos))
        return false;
    return QIODevice::seek(pos);
}

bool EncryptingDevice::positionAt(qint64 pos)
{
    plainFill_ = 0;
    failed_ = false;
    if (pos < RcloneChunkCipher::headerSize) {
        if (!source_->isSequential() && !source_->seek(0))
            return false;
        cipher_.setCounter(0);
        const QByteArray header = cipher_.header();
        std::memcpy(out_.data(), header.constData(), header.size());
        outSize_ = header.size();
        outPos_ = pos;
        return true;
    }
    // With a 32-byte header and sealed blocks of 65552 bytes, position 65600 lies 65568 bytes past
    // the header: block 1, offset 16, so the source is moved to 65536.
    const qint64 block = (pos - RcloneChunkCipher::headerSize) / RcloneChunkCipher::sealedBlockSize;
    const qsizetype within = (pos - RcloneChunkCipher::headerSize) % RcloneChunkCipher::sealedBlockSize;
    if (!source_->seek(block * RcloneChunkCipher::blockSize))
        return false;
    cipher_.setCounter(block);
    outPos_ = outSize_ = 0;
    if (within == 0)
        return true;
    // A position inside a block needs the whole block sealed again, because the tag covers all of
    // it; the bytes before the position are then skipped through outPos_.
    if (fillBlock() != Fill::Ready)
        return false;
    const qsizetype length = blockLength(block);
    cipher_.seal(plain_.constData(), length, out_.data());
    plainFill_ = 0;
    outSize_ = length + tagSize;
    outPos_ = within;
    return true;
}

EncryptingDevice::Fill EncryptingDevice::fillBlock()
{
    const qsizetype length = blockLength(cipher_.counter());
    // plainFill_ survives a Waiting result, so the next call continues the same block instead of
    // losing what was already read.
    while (plainFill_ < length) {
        const qint64 n = source_->read(plain_.data() + plainFill_, length - plainFill_);
        if (n < 0) // also how a sequential source reports its end
            return fail(QStringLiteral("Reading the file failed after %1 of %2 declared bytes: %3")
                            .arg(cipher_.counter() * RcloneChunkCipher::blockSize + plainFill_)
                            .arg(plainSize_)
                            .arg(source_->errorString()));
        if (n == 0) {
            // Zero bytes mean "not yet" only for an open sequential source that has not reported
            // its end; in any other case the source is shorter than declared.
            if (source_->isSequential() && !sourceFinished_ && source_->isOpen())
                return Fill::Waiting;
            return fail(QStringLiteral("The file ended after %1 bytes, %2 were declared "
                                       "(was it changed while uploading?)")
                            .arg(cipher_.counter() * RcloneChunkCipher::blockSize + plainFill_)
                            .arg(plainSize_));
        }
        plainFill_ += n;
    }
    return Fill::Ready;
}

EncryptingDevice::Fill EncryptingDevice::fail(const QString& message)
{
    failed_ = true;
    setErrorString(message);
    return Fill::Failed;
}

qint64 EncryptingDevice::readData(char* data, qint64 maxSize)
{
    if (failed_)
        return -1;
    qint64 total = 0;
    while (total < maxSize) {
        if (outPos_ < outSize_) {
            const qint64 n = std::min<qint64>(maxSize - total, outSize_ - outPos_);
            std::memcpy(data + total, out_.constData() + outPos_, n);
            outPos_ += n;
            total += n;
            continue;
        }
        const qsizetype length = blockLength(cipher_.counter());
        if (length == 0) {
            char extra = 0;
            // All declared plaintext is sealed, so one more readable byte proves the source is
            // longer. Returning -1 also withholds the count of bytes copied earlier in this call.
            if (source_->read(&extra, 1) > 0) {
                fail(QStringLiteral("The file holds more than the %1 bytes declared "
                                    "(was it changed while uploading?)").arg(plainSize_));
                return -1;
            }
            break;
        }
        const Fill fill = fillBlock();
        if (fill == Fill::Failed)
            return -1;
        if (fill == Fill::Waiting)
            break; // a sequential source with nothing more yet: readyRead follows
        plainFill_ = 0;
        // A whole sealed block goes straight into the caller's buffer if it fits. Otherwise it is
        // sealed into out_ and the next pass copies a part: a first read of 16384 bytes takes 32
        // header bytes and 16352 of a full block, leaving 49200 for later reads.
        if (maxSize - total >= length + tagSize) {
            cipher_.seal(plain_.constData(), length, data + total);
            total += length + tagSize;
        } else {
            cipher_.seal(plain_.constData(), length, out_.data());
            outPos_ = 0;
            outSize_ = length + tagSize;
        }
    }
    // QIODevice expects -1 at the end of a sequential device and 0 at the end of a random-access
    // one. Away from the end, 0 means that no data is ready yet.
    if (total == 0 && atEnd())
        return isSequential() ? -1 : 0;
    return total;
}

qint64 EncryptingDevice::writeData(const char*, qint64) { return -1; }

} // namespace tessary
