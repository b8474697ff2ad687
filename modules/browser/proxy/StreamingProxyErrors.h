#pragma once

#include <QString>
#include <stdexcept>

namespace tessary {

// A player's request the streaming proxy refuses before it asks the storage service: a missing
// or malformed query parameter or range. Answered 500, as an unparsable header is.
class ProxyRequestError : public std::runtime_error {
public:
    explicit ProxyRequestError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The storage service's answer cannot be turned into plaintext: a missing or inconsistent
// length or range, or a status other than 200 and 206. Answered 500.
class ProxyUpstreamError : public std::runtime_error {
public:
    explicit ProxyUpstreamError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The streaming proxy could not listen on a loopback address (the port is taken).
class StreamingProxyStartError : public std::runtime_error {
public:
    explicit StreamingProxyStartError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

} // namespace tessary
