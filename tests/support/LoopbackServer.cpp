#include "support/LoopbackServer.h"

#include <QTcpSocket>
#include <QTimer>
#include <stdexcept>
#include <utility>

namespace tessary::test {

LoopbackServer::LoopbackServer(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler))
{
    if (!server_.listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("loopback stand-in cannot listen: " + server_.errorString().toStdString());
    connect(&server_, &QTcpServer::newConnection, this, &LoopbackServer::onConnection);
}

LoopbackServer::~LoopbackServer() = default;

QString LoopbackServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort());
}

QList<LoopbackServer::Request> LoopbackServer::requests() const
{
    QMutexLocker lock(&mutex_);
    return requests_;
}

LoopbackServer::Response LoopbackServer::xml(int status, const QByteArray& body)
{
    Response response;
    response.status = status;
    response.reason = status == 200 ? "OK" : status == 403 ? "Forbidden" : status == 404 ? "Not Found" : "Status";
    response.headers = {{"Content-Type", "application/xml"}};
    response.body = body;
    return response;
}

void LoopbackServer::releaseHeldBodies()
{
    for (const auto& [socket, body] : std::exchange(heldBodies_, {})) {
        if (socket)
            socket->write(body);
    }
}

namespace {

// Parses one complete request out of `buffer`; returns false while more bytes are needed.
bool parseRequest(QByteArray& buffer, LoopbackServer::Request& request)
{
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    request.headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const qsizetype length = request.headers.value("content-length", "0").toLongLong();
    if (buffer.size() < headerEnd + 4 + length)
        return false;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    return true;
}

// Writes the reply; returns the part of its body held back by holdAfterBytes.
QByteArray writeResponse(QTcpSocket* socket, const LoopbackServer::Response& response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " " + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    if (response.dropAfterBytes)
        head += "Connection: close\r\n";
    head += "\r\n";
    socket->write(head);
    if (response.dropAfterBytes) {
        socket->write(response.body.left(*response.dropAfterBytes));
        socket->flush();
        socket->abort();
        return {};
    }
    const qsizetype sent = response.holdAfterBytes.value_or(response.body.size());
    socket->write(response.body.left(sent));
    return response.body.mid(sent);
}

} // namespace

void LoopbackServer::onConnection()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++closedConnections_; });
        connect(socket, &QTcpSocket::bytesWritten, this, [this](qint64 bytes) { bytesSent_ += bytes; });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            Request request;
            while (parseRequest(*buffer, request)) {
                {
                    QMutexLocker lock(&mutex_);
                    requests_.append(request);
                }
                const Response response = handler_(request);
                if (response.delayMs > 0) {
                    QTimer::singleShot(response.delayMs, socket, [socket, response] {
                        writeResponse(socket, response);
                    });
                } else if (QByteArray held = writeResponse(socket, response); !held.isEmpty()) {
                    heldBodies_.append({socket, held});
                }
            }
        });
    }
}

} // namespace tessary::test
