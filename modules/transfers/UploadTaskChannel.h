#pragma once

#include <QMutex>
#include <QQueue>
#include <QString>
#include <optional>

namespace tessary {

// The UI side's way of talking to an upload that runs on a worker thread. The UI side sends
// texts; the worker takes the oldest one at the upload's next event (the start at 0 % and every
// progress report), so a message sent before the upload starts is read when it starts.
// The one text a worker acts on is cancelText: it aborts the running request and an unfinished
// multipart upload. Every method may be called from any thread.
class UploadTaskChannel {
public:
    static inline const QString cancelText = QStringLiteral("cancel");

    void send(const QString& message);
    // The oldest message not taken yet, if any.
    std::optional<QString> takeOldest();

private:
    QMutex mutex_;
    QQueue<QString> messages_;
};

} // namespace tessary
