#pragma once

#include "crypto/RcloneChunkCipher.h"

#include <QByteArray>
#include <QIODevice>
#include <QPointer>

namespace tessary {

// A read-only device that presents a plaintext source in rclone's file format, for a request
// body: size() is the encrypted size, blocks are sealed as they are read, and a random-access
// source makes it seekable (a seek starts the cipher at the block holding the position, so a
// retried or resumed request re-reads exactly the same bytes). A source that ends before
// `plainSize` bytes, or holds more, makes read() fail with the reason in errorString().
// Memory: one plaintext block and one sealed block, whatever the file size.
class EncryptingDevice : public QIODevice {
    Q_OBJECT
public:
    // `source` must be open for reading, positioned at plaintext offset 0, and outlive this.
    EncryptingDevice(QIODevice* source, qint64 plainSize, const SecretBytes& derivedKey,
                     QByteArrayView fileNonce, QObject* parent = nullptr);

    bool isSequential() const override;
    qint64 size() const override;
    bool seek(qint64 pos) override;
    bool atEnd() const override;
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    enum class Fill { Ready, Waiting, Failed };
    Fill fillBlock(); // reads the rest of the next plaintext block from the source
    Fill fail(const QString& message);
    qsizetype blockLength(qint64 block) const;
    bool positionAt(qint64 pos);

    QPointer<QIODevice> source_;
    qint64 plainSize_;
    RcloneChunkCipher cipher_;
    bool sourceFinished_ = false;
    bool failed_ = false;
    QByteArray plain_;       // the block being read from the source
    qsizetype plainFill_ = 0;
    QByteArray out_;         // header or sealed block not yet handed out
    qsizetype outPos_ = 0;
    qsizetype outSize_ = 0;
};

} // namespace tessary
