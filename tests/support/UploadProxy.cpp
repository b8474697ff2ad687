/*
 * Relays bytes between each client socket and an upstream socket of its own, and splits the
 * client's direction into requests so that each can be recorded, cut, held or refused.
 * onClientData alternates between collecting a head and counting down a body, while replies are
 * copied back unparsed. The filters are asked once a head is complete, so they must be set before
 * the request arrives. While the proxy lives, a connection ends through forget, which frees its
 * record: after close, closeAfterReply or answerWithError the Connection pointer must not be used.
 */
#include "support/UploadProxy.h"

#include <QPair>
#include <QSet>
#include <QTcpSocket>
#include <QUrl>
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace tessary::test {

// The relay state of one client connection, kept across the requests sent on it. holdingReplies is
// not cleared once set, so it also covers the later requests of that connection.
struct UploadProxy::Connection {
    QTcpSocket* client = nullptr;
    QTcpSocket* upstream = nullptr;
    QByteArray head;            // of the request being read, until its blank line
    qint64 bodyRemaining = 0;   // body bytes of the current request still to pass on
    std::optional<qint64> dropAfter; // body bytes still passed before the connection breaks
    bool answeringWithError = false; // the current request goes no further than the proxy
    bool holdingReplies = false;
    qint64 heldReplyPassBytes = 0; // reply bytes still passed on while holding
};

QStringList UploadProxy::Request::query() const
{
    const qsizetype start = target.indexOf('?');
    if (start < 0)
        return {};
    QStringList parameters;
    // Each '+' becomes a space before percent decoding; the other way round, an encoded plus would
    // be lost. So "x=a%2Bb" gives "x=a+b", and "x=a+b" gives "x=a b".
    for (const QByteArray& parameter : target.mid(start + 1).split('&'))
        parameters.append(QUrl::fromPercentEncoding(QByteArray(parameter).replace('+', ' ')));
    return parameters;
}

bool UploadProxy::Request::hasQuery(const QString& name) const
{
    for (const QString& parameter : query()) {
        // The "=" belongs to the prefix, so "part" does not match "partNumber=2". A parameter
        // without a value, such as "uploads", matches by equality.
        if (parameter == name || parameter.startsWith(name + "="))
            return true;
    }
    return false;
}

std::optional<QString> UploadProxy::Request::queryValue(const QString& name) const
{
    // The first match wins. A bare "name" has no value and gives nullopt although hasQuery is true
    // for it; "name=" gives an empty string.
    for (const QString& parameter : query()) {
        if (parameter.startsWith(name + "="))
            return parameter.mid(name.size() + 1);
    }
    return std::nullopt;
}

UploadProxy::UploadProxy(const QString& upstreamHost, quint16 upstreamPort, QObject* parent)
    : QObject(parent), upstreamHost_(upstreamHost), upstreamPort_(upstreamPort)
{
    // Port 0 lets the system pick a free port, which port() then reports.
    if (!server_.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("upload proxy cannot listen: " + server_.errorString().toStdString());
    connect(&server_, &QTcpServer::newConnection, this, &UploadProxy::onConnection);
}

UploadProxy::~UploadProxy()
{
    // Taken out first: aborting a socket signals its disconnection, which would edit the list.
    const QList<Connection*> open = std::exchange(connections_, {});
    for (Connection* connection : open) {
        // The sockets are only aborted here, not deleted: the client is a child of server_ and the
        // upstream socket a child of the client, so they go with their parents.
        connection->client->disconnect(this);
        connection->upstream->disconnect(this);
        connection->client->abort();
        connection->upstream->abort();
        delete connection;
    }
}

int UploadProxy::partUploads() const
{
    QSet<QPair<QString, QString>> parts;
    for (const Request& request : requests_) {
        if (request.method == "PUT" && request.hasQuery(QStringLiteral("partNumber")))
            parts.insert({request.queryValue(QStringLiteral("uploadId")).value_or(QString()),
                          request.queryValue(QStringLiteral("partNumber")).value_or(QString())});
    }
    return int(parts.size());
}

void UploadProxy::onConnection()
{
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        auto* connection = new Connection;
        connection->client = client;
        // As a child of the client socket, the upstream socket is deleted together with it, which
        // is why the closing methods call deleteLater on the client alone.
        connection->upstream = new QTcpSocket(client);
        connections_.append(connection);
        connection->upstream->connectToHost(upstreamHost_, upstreamPort_);
        // Blocks until the upstream side is up, so that onClientData can write to it at once.
        // Client bytes that arrive meanwhile wait in the socket until the event loop runs again.
        if (!connection->upstream->waitForConnected(5000))
            throw std::runtime_error("upload proxy cannot reach the S3 test server");
        connect(client, &QTcpSocket::readyRead, this, [this, connection] { onClientData(connection); });
        connect(connection->upstream, &QTcpSocket::readyRead, this, [connection] {
            const QByteArray reply = connection->upstream->readAll();
            if (!connection->holdingReplies) {
                connection->client->write(reply);
            } else if (connection->heldReplyPassBytes > 0) {
                // With 10 bytes left to pass and a reply of 25, the client gets 10 and the other
                // 15 are discarded, not stored; from then on nothing more goes through.
                const qint64 passed = std::min<qint64>(reply.size(), connection->heldReplyPassBytes);
                connection->client->write(reply.left(passed));
                connection->heldReplyPassBytes -= passed;
            }
        });
        connect(client, &QTcpSocket::disconnected, this, [this, connection] { close(connection); });
        connect(connection->upstream, &QTcpSocket::disconnected, this, [this, connection] {
            if (connection->holdingReplies)
                return; // the client keeps waiting, also when the server is done with it
            closeAfterReply(connection);
        });
    }
}

void UploadProxy::onClientData(Connection* connection)
{
    QByteArray data = connection->client->readAll();
    // One read may hold the end of a body and the next head, or only a piece of either, so the
    // loop goes on until the data is used up and the rest of the state waits in the connection.
    while (!data.isEmpty()) {
        if (connection->bodyRemaining == 0) {
            // Reading a request head.
            connection->head += data;
            data.clear();
            const qsizetype end = connection->head.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // What follows the blank line goes back into data: the next round takes it as body, or
            // as the next request's head when the body length is 0.
            data = connection->head.mid(end + 4);
            const QByteArray head = connection->head.left(end + 4);
            connection->head.clear();

            Request request;
            const QList<QByteArray> lines = head.trimmed().split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.target = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            // The end of a body is known from Content-Length alone. Without that header the length
            // is 0, and the bytes that follow are read as a new head.
            request.bodyLength = request.headers.value("content-length", "0").toLongLong();
            requests_.append(request);
            if (onRequest_)
                onRequest_(request);
            connection->bodyRemaining = request.bodyLength;
            if (dropFilter_ && dropFilter_(request))
                connection->dropAfter = request.bodyLength / 2;
            if (holdFilter_ && holdFilter_(request)) {
                connection->holdingReplies = true;
                connection->heldReplyPassBytes = heldReplyPassBytes_;
            }
            if (errorFilter_ && errorFilter_(request)) {
                connection->answeringWithError = true;
                // Without a body no further data need come from the client to trigger the answer,
                // so it is sent now. Otherwise the branch below swallows the body first and
                // answers at its last byte.
                if (connection->bodyRemaining == 0) {
                    answerWithError(connection);
                    return;
                }
                continue;
            }
            connection->upstream->write(head);
            continue;
        }
        if (connection->answeringWithError) {
            const qint64 take = std::min<qint64>(data.size(), connection->bodyRemaining);
            connection->bodyRemaining -= take;
            data.remove(0, take);
            if (connection->bodyRemaining == 0) {
                answerWithError(connection);
                // The connection record is freed by now, so the loop must not go round again.
                return;
            }
            continue;
        }
        // Passing a body on.
        const qint64 take = std::min<qint64>(data.size(), connection->bodyRemaining);
        // A body of 1000 bytes sets dropAfter to 500. If it arrives as 300 and 700, the first
        // piece passes whole and leaves 200; the second reaches that limit, so 200 of its bytes go
        // on and the connection breaks.
        if (connection->dropAfter && take >= *connection->dropAfter) {
            // Half a body reaches the server, then the connection breaks both ways.
            QTcpSocket* upstream = connection->upstream;
            upstream->write(data.left(*connection->dropAfter));
            // abort discards what is still buffered, so the half body is pushed to the system
            // before it.
            upstream->flush();
            close(connection);
            // The local pointer is needed because close has freed the record. The socket itself
            // still exists, since the client that owns it is deleted only later, from the event
            // loop.
            upstream->abort();
            return;
        }
        connection->upstream->write(data.left(take));
        if (connection->dropAfter)
            *connection->dropAfter -= take;
        connection->bodyRemaining -= take;
        data.remove(0, take);
    }
}

void UploadProxy::close(Connection* connection)
{
    QTcpSocket* client = connection->client;
    if (!forget(connection))
        return;
    // forget has already cut the signal handlers, so the abort does not lead back into close.
    // Deletion is deferred because the call may come from one of this socket's own signals.
    client->abort();
    client->deleteLater();
}

void UploadProxy::closeAfterReply(Connection* connection)
{
    // The server closes the connection after every reply. An abort here would drop the end of
    // the reply still waiting in the client socket's buffer, and the client would send the whole
    // request again on a new connection: the client's side closes once that buffer is written.
    QTcpSocket* client = connection->client;
    client->write(connection->upstream->readAll());
    if (!forget(connection))
        return;
    // Connected before disconnectFromHost, which may emit disconnected at once when nothing is
    // left to write; the socket would then never be deleted by this path.
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    client->disconnectFromHost();
}

void UploadProxy::answerWithError(Connection* connection)
{
    const QByteArray body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + errorCode_
        + "</Code><Message>Refused by the test proxy</Message><RequestId>proxy</RequestId></Error>";
    QTcpSocket* client = connection->client;
    client->write("HTTP/1.1 " + QByteArray::number(errorStatus_) + " Refused\r\nContent-Type: application/xml\r\n"
                  + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    QTcpSocket* upstream = connection->upstream;
    if (!forget(connection))
        return;
    // Only after forget: with the handlers still in place, this abort would run closeAfterReply on
    // the same connection.
    upstream->abort();
    connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
    client->disconnectFromHost();
}

bool UploadProxy::forget(Connection* connection)
{
    // Removal from the list decides who ends the connection: the caller that finds it there goes
    // on to close the sockets. disconnect(this) cuts only the proxy's own handlers, and the
    // sockets stay with the caller, who must have copied their pointers beforehand.
    if (!connections_.removeOne(connection))
        return false;
    connection->client->disconnect(this);
    connection->upstream->disconnect(this);
    delete connection;
    return true;
}

} // namespace tessary::test
