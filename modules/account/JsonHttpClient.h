#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace tessary {

// The bounds of one exchange with the account, hosted-storage or enrolment services. Their
// replies are a few hundred bytes of JSON, so each is read whole; these bounds keep a peer that
// never answers, drips its answer or sends far too much from holding a request or memory.
struct JsonHttpLimits {
    // The whole exchange, from sending to the reply's last byte.
    std::chrono::milliseconds timeout = std::chrono::seconds(30);
    // The largest reply body read; a larger one (by its Content-Length or as it arrives) fails.
    qint64 maxReplyBytes = 1024 * 1024;
};

// One reply, read whole: its HTTP status (any, including 3xx, 4xx and 5xx) and body.
struct HttpReply {
    int status = 0;
    QByteArray body;
};

// No whole reply came: the service could not be reached, broke the connection or the body off,
// took longer than the time-out or sent more than the cap. The text names the host, never a
// request's body or headers.
class HttpExchangeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The base address of a service (http or https with a host, no query or fragment; trailing "/"
// dropped) followed by path ("/feature"); none when the base is not such an address.
std::optional<QUrl> serviceUrl(const QString& base, const QString& path);

// The small HTTP client of the JSON services (not S3: no signing, no streaming). Requests go
// through the calling thread's network access manager and never follow a redirect, so a body
// with a password or a token is only ever sent to the address it was meant for.
class JsonHttpClient {
public:
    explicit JsonHttpClient(JsonHttpLimits limits = {}) : limits_(limits) {}

    // Sends the request with the body and completes with the whole reply; throws
    // HttpExchangeError when there is none.
    QCoro::Task<HttpReply> send(QByteArray method, QNetworkRequest request, QByteArray body) const;

    const JsonHttpLimits& limits() const { return limits_; }

private:
    JsonHttpLimits limits_;
};

} // namespace tessary
