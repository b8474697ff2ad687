/*
 * Passes texts between threads, first in, first out; one lock spans the emptiness check and the
 * dequeue, and taking never waits.
 */
#include "transfers/UploadTaskChannel.h"

#include <QMutexLocker>

namespace tessary {

void UploadTaskChannel::send(const QString& message)
{
    const QMutexLocker lock(&mutex_);
    messages_.enqueue(message);
}

std::optional<QString> UploadTaskChannel::takeOldest()
{
    const QMutexLocker lock(&mutex_);
    if (messages_.isEmpty())
        return std::nullopt;
    return messages_.dequeue();
}

} // namespace tessary
