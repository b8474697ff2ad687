#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <functional>
#include <optional>

namespace tessary::test {

// A scripted HTTP/1.1 stand-in on 127.0.0.1 for replies no real peer gives: S3 error bodies,
// broken XML, unexpected statuses, a connection dropped in the middle of a body.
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

private:
    void onConnection();

    QTcpServer server_;
    Handler handler_;
    mutable QMutex mutex_;
    QList<Request> requests_;
    int closedConnections_ = 0;
    qint64 bytesSent_ = 0;
    QList<QPair<QPointer<QTcpSocket>, QByteArray>> heldBodies_;
};

} // namespace tessary::test
