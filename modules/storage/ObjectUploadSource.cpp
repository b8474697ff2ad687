#include "storage/ObjectUploadSource.h"

#include "storage/ObjectUploadError.h"

#include <stdexcept>

namespace tessary {

ObjectUploadSource::ObjectUploadSource(QIODevice* source, qint64 declaredSize, QObject* parent)
    : QIODevice(parent), source_(source), declaredSize_(declaredSize), sourceStart_(source ? source->pos() : 0)
{
    if (!source || !source->isReadable())
        throw std::invalid_argument("The upload source must be open for reading");
    if (declaredSize < 0)
        throw std::invalid_argument("An upload size cannot be negative");
    connect(source, &QIODevice::readyRead, this, &QIODevice::readyRead);
    connect(source, &QIODevice::readChannelFinished, this, [this] {
        sourceFinished_ = true;
        Q_EMIT readyRead();
    });
    // Unbuffered: the reader's own buffer is filled straight from the source.
    QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool ObjectUploadSource::isSequential() const
{
    return !source_ || source_->isSequential();
}

bool ObjectUploadSource::seek(qint64 pos)
{
    if (isSequential() || pos < 0 || pos > declaredSize_ || !source_->seek(sourceStart_ + pos))
        return false;
    delivered_ = pos;
    return QIODevice::seek(pos);
}

bool ObjectUploadSource::atEnd() const
{
    return delivered_ == declaredSize_;
}

qint64 ObjectUploadSource::bytesAvailable() const
{
    const qint64 remaining = declaredSize_ - delivered_;
    if (!isSequential())
        return remaining;
    return std::min(remaining, source_->bytesAvailable());
}

qint64 ObjectUploadSource::readData(char* data, qint64 maxSize)
{
    if (failed_)
        return -1;
    if (!source_)
        return fail(QStringLiteral("The upload source was closed"));
    const qint64 want = std::min(maxSize, declaredSize_ - delivered_);
    if (want <= 0) {
        // Only an empty body ends here without the check below having run.
        if (declaredSize_ == 0 && sourceHoldsMore())
            return fail(tooLong());
        return isSequential() ? -1 : 0;
    }
    const qint64 read = source_->read(data, want);
    if (read < 0)
        return fail("Reading the upload source failed: " + source_->errorString());
    if (read == 0) {
        if (source_->isSequential() && !sourceFinished_ && source_->isOpen())
            return 0; // more follows with readyRead
        return fail(QStringLiteral("The upload source ended after %1 bytes, %2 were declared "
                                   "(was the file changed while uploading?)")
                        .arg(delivered_).arg(declaredSize_));
    }
    // The last bytes go out only once the source is known to hold no more: a body that stops
    // short never completes an object on the server.
    if (delivered_ + read == declaredSize_ && sourceHoldsMore())
        return fail(tooLong());
    delivered_ += read;
    return read;
}

QString ObjectUploadSource::tooLong() const
{
    return QStringLiteral("The upload source holds more than the %1 bytes declared "
                          "(was the file changed while uploading?)")
        .arg(declaredSize_);
}

bool ObjectUploadSource::sourceHoldsMore()
{
    // A sequential source with nothing further yet counts as ended: its size is the caller's word.
    char extra = 0;
    return source_->read(&extra, 1) > 0;
}

qint64 ObjectUploadSource::writeData(const char*, qint64)
{
    return -1;
}

qint64 ObjectUploadSource::fail(const QString& reason)
{
    if (!failed_) {
        failed_ = true;
        setErrorString(reason);
        Q_EMIT sourceFailed();
    }
    return -1;
}

void ObjectUploadSource::throwIfFailed() const
{
    if (failed_)
        throw ObjectUploadSourceError(errorString());
}

} // namespace tessary
