#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QTcpServer>
#include <functional>
#include <optional>

namespace tessary::test {

// A scripted HTTP/1.1 stand-in on 127.0.0.1 for replies no real peer gives: S3 error bodies,
// broken XML, unexpected statuses, a connection dropped or stalled in the middle of a reply,
// replies far larger than any S3 server sends.
class LoopbackServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target; // path and query as sent
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };
    struct Response {
        int status = 200;
        QByteArray reason = "OK";
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        // Announce the whole body's length but close the connection after this many body bytes.
        std::optional<qsizetype> dropAfterBytes;
        // Wait this long before answering (for time-out tests).
        int delayMs = 0;
        // Send this many bytes of the reply (status line and headers included, so a stall can
        // fall inside the head), then nothing more, keeping the connection open.
        std::optional<qsizetype> stallAfterBytes;
        // A body of this many filler bytes instead of `body`, written as the connection drains,
        // so a reply of hundreds of MiB costs the stand-in no memory.
        qint64 fillerBodyBytes = 0;
        // The body in chunks (Transfer-Encoding: chunked), with no Content-Length.
        bool chunked = false;
    };
    using Handler = std::function<Response(const Request&)>;

    explicit LoopbackServer(Handler handler, QObject* parent = nullptr);
    ~LoopbackServer() override;

    QString baseUrl() const; // "http://127.0.0.1:<port>"
    quint16 port() const { return server_.serverPort(); }
    QList<Request> requests() const;

    static Response xml(int status, const QByteArray& body);
    // A reply without headers of its own (Content-Length is always added).
    static Response plain(int status, const QByteArray& reason, const QByteArray& body);

private:
    void onConnection();

    QTcpServer server_;
    Handler handler_;
    mutable QMutex mutex_;
    QList<Request> requests_;
};

} // namespace tessary::test
