/*
 * Carries messages between threads through a core shared by a receive port and its send ports.
 * Sending queues a delivery on the core's thread, where the message goes to the handler or into a
 * pending queue. The woken signal resumes a waiting next() on arrival, timeout or close, and
 * next() tells these apart by looking at the queue and the closed flag.
 */
#include "backup/background_service/IsolatePorts.h"

#include "backup/background_service/PortContext.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QCoro/QCoroSignal>

namespace tessary {

namespace isolate_detail {

struct PortCore {
    QString debugName;
    QMutex mutex; // guards closed against senders on other threads
    bool closed = false;
    PortContext context; // thread affinity: the creating thread
    // Used on the port's thread only.
    QQueue<QVariant> pending;
    std::function<void(const QVariant&)> handler;

    void deliver(const QVariant& message)
    {
        // A message queued before the close can arrive after it and is dropped here.
        if (closed)
            return;
        if (handler) {
            handler(message);
            return;
        }
        pending.enqueue(message);
        Q_EMIT context.woken();
    }
};

} // namespace isolate_detail

using isolate_detail::PortContext;
using isolate_detail::PortCore;

void SendPort::send(QVariant message) const
{
    if (!core_)
        return;
    // Held through the queuing, so close() cannot slip in between the check and the post.
    const QMutexLocker lock(&core_->mutex);
    if (core_->closed)
        return;
    // A message in transit doesn't keep the core alive; if the core is gone by delivery, the
    // message is dropped.
    std::weak_ptr<PortCore> weak = core_;
    QMetaObject::invokeMethod(
        &core_->context,
        [weak, message = std::move(message)] {
            if (const std::shared_ptr<PortCore> core = weak.lock())
                core->deliver(message);
        },
        Qt::QueuedConnection);
}

ReceivePort::ReceivePort(QString debugName) : core_(std::make_shared<PortCore>())
{
    core_->debugName = std::move(debugName);
}

ReceivePort::~ReceivePort()
{
    close();
}

const QString& ReceivePort::debugName() const
{
    return core_->debugName;
}

SendPort ReceivePort::sendPort() const
{
    return SendPort(core_);
}

bool ReceivePort::isClosed() const
{
    const QMutexLocker lock(&core_->mutex);
    return core_->closed;
}

void ReceivePort::listen(std::function<void(const QVariant&)> handler)
{
    core_->handler = std::move(handler);
    // Hands over what arrived before the handler, oldest first. The conditions are checked again
    // for each message because the handler itself may close the port.
    while (!core_->pending.isEmpty() && core_->handler && !isClosed())
        core_->handler(core_->pending.dequeue());
}

QCoro::Task<std::optional<QVariant>> ReceivePort::next(std::chrono::milliseconds timeout, QuietTimer& timer)
{
    PortContext* context = &core_->context;
    // Timing out emits the same signal as an arrival; next() then finds the queue empty and
    // returns none.
    timer.schedule(timeout.count(), [context] { Q_EMIT context->woken(); });
    std::optional<QVariant> message = co_await next();
    timer.cancel();
    co_return message;
}

QCoro::Task<std::optional<QVariant>> ReceivePort::next()
{
    const std::shared_ptr<PortCore> core = core_; // the port may close while this waits
    // A message already pending is returned without waiting, since its signal has passed.
    if (core->pending.isEmpty() && !core->closed)
        co_await qCoro(&core->context, &isolate_detail::PortContext::woken);
    if (core->closed || core->pending.isEmpty())
        co_return std::nullopt;
    co_return core->pending.dequeue();
}

void ReceivePort::close()
{
    {
        // The lock ends before woken is emitted: code resumed by it may call isClosed() or send(),
        // which take this non-recursive mutex again.
        const QMutexLocker lock(&core_->mutex);
        if (core_->closed)
            return;
        core_->closed = true;
    }
    core_->pending.clear();
    core_->handler = nullptr;
    Q_EMIT core_->context.woken(); // a waiting next() gives up
}

} // namespace tessary
