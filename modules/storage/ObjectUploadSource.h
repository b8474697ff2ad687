#pragma once

#include <QIODevice>
#include <QPointer>

namespace tessary {

// The bytes of an upload source as a request body: exactly `declaredSize` bytes read from the
// source's current position. A source that ends before that size, or holds more, fails the read
// that would complete the body (read() returns -1, failed() turns true, sourceFailed() is
// emitted), so a file that changes while it is uploaded never completes an object. A
// random-access source makes this seekable, so a request that is sent again re-reads the same
// bytes. Nothing is buffered beyond what the reader asks for.
class ObjectUploadSource : public QIODevice {
    Q_OBJECT
public:
    // `source` must be open for reading and outlive this device.
    ObjectUploadSource(QIODevice* source, qint64 declaredSize, QObject* parent = nullptr);

    bool isSequential() const override;
    qint64 size() const override { return declaredSize_; }
    bool seek(qint64 pos) override;
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

    bool failed() const { return failed_; }
    // Throws ObjectUploadSourceError with the reason once the source failed.
    void throwIfFailed() const;

    Q_SIGNAL void sourceFailed();

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    qint64 fail(const QString& reason);
    bool sourceHoldsMore();
    QString tooLong() const;

    QPointer<QIODevice> source_;
    qint64 declaredSize_;
    qint64 sourceStart_;
    qint64 delivered_ = 0;
    bool sourceFinished_ = false;
    bool failed_ = false;
};

} // namespace tessary
