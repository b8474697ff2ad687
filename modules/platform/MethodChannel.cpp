/*
 * Forwards both directions of a named channel to the process-wide bridge, adding only the name, so
 * channel objects of one name share their handlers.
 */
#include "platform/MethodChannel.h"

#include "platform/MethodChannelBridge.h"

namespace tessary {

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const
{
    co_return co_await MethodChannelBridge::instance().callHost(name_, std::move(method), std::move(arguments));
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    MethodChannelBridge::instance().setAppHandler(name_, std::move(handler));
}

} // namespace tessary
