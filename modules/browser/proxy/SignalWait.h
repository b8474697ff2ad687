#pragma once

#include <QList>
#include <QObject>
#include <coroutine>
#include <functional>

namespace tessary {

// co_await SignalWait().on(a, &A::ready).on(b, &B::gone): resumes at the first of the signals.
// The senders must outlive the wait. A coroutine destroyed while waiting is never resumed.
class SignalWait {
public:
    SignalWait() = default;
    SignalWait(SignalWait&&) = default; // before the wait only: no connection is made yet
    SignalWait& operator=(SignalWait&&) = delete;
    ~SignalWait() { disconnectAll(); }

    template<typename Sender, typename Signal>
    SignalWait on(const Sender* sender, Signal signal) &&
    {
        connectors_.append([sender, signal](std::function<void()> resume) {
            return QObject::connect(sender, signal, std::move(resume));
        });
        return std::move(*this);
    }

    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        for (const auto& connector : connectors_) {
            connections_.append(connector([this, handle] {
                disconnectAll();
                handle.resume();
            }));
        }
    }
    void await_resume() const {}

private:
    void disconnectAll()
    {
        for (const QMetaObject::Connection& connection : connections_)
            QObject::disconnect(connection);
        connections_.clear();
    }

    QList<std::function<QMetaObject::Connection(std::function<void()>)>> connectors_;
    QList<QMetaObject::Connection> connections_;
};

} // namespace tessary
