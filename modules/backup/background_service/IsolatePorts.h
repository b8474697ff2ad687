#pragma once

#include "platform/QuietTimer.h"

#include <QMetaType>
#include <QVariant>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tessary {

namespace isolate_detail {
struct PortCore;
}

// The sending end of a ReceivePort: a small value that any thread may copy and send through, and
// that travels inside messages. Messages reach the port's thread through its event loop, in the
// order they were sent; a closed port drops what it is sent.
class SendPort {
public:
    SendPort() = default;

    bool isValid() const { return core_ != nullptr; }
    void send(QVariant message) const;

    // The same port.
    bool operator==(const SendPort& other) const { return core_ == other.core_; }

private:
    friend class ReceivePort;
    explicit SendPort(std::shared_ptr<isolate_detail::PortCore> core) : core_(std::move(core)) {}

    std::shared_ptr<isolate_detail::PortCore> core_;
};

// A port on the creating thread's event loop. Messages are handed to the handler installed by
// listen(), or kept for next() until one is installed. Closing (or destroying) it drops every
// later message.
class ReceivePort {
public:
    explicit ReceivePort(QString debugName = {});
    ~ReceivePort();
    ReceivePort(const ReceivePort&) = delete;
    ReceivePort& operator=(const ReceivePort&) = delete;

    const QString& debugName() const;
    SendPort sendPort() const;
    bool isClosed() const;

    void listen(std::function<void(const QVariant&)> handler);
    // The next message, or none when `timeout` passes first (on `timer`) or the port closes.
    QCoro::Task<std::optional<QVariant>> next(std::chrono::milliseconds timeout, QuietTimer& timer);
    // The next message, or none when the port closes first.
    QCoro::Task<std::optional<QVariant>> next();
    void close();

private:
    std::shared_ptr<isolate_detail::PortCore> core_;
};

} // namespace tessary

Q_DECLARE_METATYPE(tessary::SendPort)
