/*
 * Keeps two tables of handlers by channel name, one for each direction of call, behind one mutex.
 * A call copies its handler out under the lock and runs it after the lock is released, so a
 * handler may itself attach, detach or call without deadlock. Registering a name again replaces
 * the earlier handler.
 */
#include "platform/MethodChannelBridge.h"

namespace tessary {

MethodChannelBridge& MethodChannelBridge::instance()
{
    static MethodChannelBridge bridge;
    return bridge;
}

void MethodChannelBridge::attachHost(const QString& channel, MethodCallHandler handler)
{
    const std::lock_guard lock(mutex_);
    hosts_.insert(channel, std::move(handler));
}

void MethodChannelBridge::detachHost(const QString& channel)
{
    const std::lock_guard lock(mutex_);
    hosts_.remove(channel);
}

void MethodChannelBridge::setAppHandler(const QString& channel, MethodCallHandler handler)
{
    const std::lock_guard lock(mutex_);
    if (handler)
        appHandlers_.insert(channel, std::move(handler));
    else
        appHandlers_.remove(channel);
}

QCoro::Task<QVariant> MethodChannelBridge::callHost(QString channel, QString method, QVariant arguments)
{
    // Looked up in a statement of its own: beside std::move(channel) in one argument list, the
    // lookup could run after the name was moved away, as the order of arguments is unspecified.
    MethodCallHandler handler = handlerOf(hosts_, channel);
    co_return co_await call(std::move(handler), QStringLiteral("host"), std::move(channel), std::move(method),
                            std::move(arguments));
}

QCoro::Task<QVariant> MethodChannelBridge::callApp(QString channel, QString method, QVariant arguments)
{
    MethodCallHandler handler = handlerOf(appHandlers_, channel);
    co_return co_await call(std::move(handler), QStringLiteral("app handler"), std::move(channel),
                            std::move(method), std::move(arguments));
}

MethodCallHandler MethodChannelBridge::handlerOf(const QHash<QString, MethodCallHandler>& handlers,
                                                const QString& channel) const
{
    const std::lock_guard lock(mutex_);
    // An unknown channel gives an empty std::function, which call() turns into the error.
    return handlers.value(channel);
}

// The handler is a copy: one detached or replaced while the call waits stays alive until it ends.
QCoro::Task<QVariant> MethodChannelBridge::call(MethodCallHandler handler, QString side, QString channel,
                                                QString method, QVariant arguments)
{
    // Thrown inside a coroutine, so it reaches the caller when the task is awaited.
    if (!handler)
        throw MethodChannelError(QStringLiteral("No %1 on channel %2 for method %3").arg(side, channel, method).toStdString());
    co_return co_await handler(std::move(method), std::move(arguments));
}

} // namespace tessary
