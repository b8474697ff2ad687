#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <optional>

namespace tessary::test {

class ReplyWriter;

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
        // Send the head and this many body bytes, and the rest only at releaseHeldBodies(),
        // keeping the connection open meanwhile (a slow body, held at a chosen byte).
        std::optional<qsizetype> holdAfterBytes;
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
    // Connections the other side has closed so far.
    int closedConnections() const { return closedConnections_; }
    // Bytes the connections have handed to the network so far (the others wait in their buffers).
    qint64 bytesSent() const { return bytesSent_; }
    // Sends the rest of every body held by holdAfterBytes on a connection still open.
    void releaseHeldBodies();

    static Response xml(int status, const QByteArray& body);
    // A reply without headers of its own (Content-Length is always added).
    static Response plain(int status, const QByteArray& reason, const QByteArray& body);

private:
    void onConnection();

    QTcpServer server_;
    Handler handler_;
    mutable QMutex mutex_;
    QList<Request> requests_;
    int closedConnections_ = 0;
    qint64 bytesSent_ = 0;
    QList<QPointer<ReplyWriter>> heldReplies_;
};

} // namespace tessary::test
