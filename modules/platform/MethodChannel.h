#pragma once

#include <QString>
#include <QVariant>
#include <QCoro/QCoroTask>
#include <functional>
#include <stdexcept>

namespace tessary {

// A call on a channel failed: nobody answers on the other side, or the answer was an error.
class MethodChannelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Answers one call: the method name and its argument value (invalid when none) in, one value out;
// a throw is the call's failure.
using MethodCallHandler = std::function<QCoro::Task<QVariant>(QString method, QVariant arguments)>;

// One named method channel between the app and the native host ("tessary/foregroundChannel").
// Calls go through the process-wide MethodChannelBridge. UI thread only.
class MethodChannel {
public:
    explicit MethodChannel(QString name) : name_(std::move(name)) {}

    const QString& name() const { return name_; }
    // The host's answer. Throws MethodChannelError when no host is attached to the channel, and
    // passes on whatever the host's handler throws.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;
    // Installs the app's answer to the host's calls on this channel (an empty handler removes it).
    void setMethodCallHandler(MethodCallHandler handler) const;

private:
    QString name_;
};

} // namespace tessary
