#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPair>
#include <QTcpSocket>
#include <optional>

namespace tessary::test {

// What a player received for one request: the status, the header fields and the body so far.
struct PlayerReply {
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    bool headComplete = false;
    // The reply's end came as its framing says: all of its content-length, or the close of a
    // connection that framed it so.
    bool complete = false;

    std::optional<QByteArray> header(const QByteArray& name) const
    {
        return headers.contains(name) ? std::optional(headers.value(name)) : std::nullopt;
    }
};

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// A media player's end of one connection to the streaming proxy, speaking raw HTTP/1.1, so that
// an answer broken off or framed by the connection's end shows as such.
class ProxyPlayer {
public:
    explicit ProxyPlayer(quint16 port, const QHostAddress& address = QHostAddress(QHostAddress::LocalHost));
    ProxyPlayer(quint16 port, const QString& hostName);

    // A request without a body; the reply read afterwards is this request's.
    void send(const QByteArray& method, const QByteArray& target, const HeaderList& headers = {});
    void sendRaw(const QByteArray& bytes);
    // Waits until the head and at least `bytes` body bytes are in, or the connection has ended.
    const PlayerReply& waitForBody(qint64 bytes);
    // Waits for the reply's end: its content-length (no body after a HEAD), or the connection's end.
    const PlayerReply& waitForReply();
    void waitForClose();
    bool closed() const { return socket_.state() == QAbstractSocket::UnconnectedState; }
    void close() { socket_.abort(); }

private:
    void consume();
    std::optional<qint64> expectedLength() const;

    QTcpSocket socket_;
    QByteArray buffer_;
    PlayerReply reply_;
    bool headRequest_ = false;
};

// One request on a fresh connection, read to the end of its reply.
PlayerReply fetch(quint16 port, const QByteArray& target, const HeaderList& headers = {},
                  const QByteArray& method = "GET");

} // namespace tessary::test
