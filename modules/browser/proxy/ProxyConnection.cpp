#include "browser/proxy/ProxyConnection.h"

#include "browser/proxy/SignalWait.h"
#include "platform/Logger.h"
#include "platform/SecretMask.h"

#include <QTcpSocket>
#include <QTimer>
#include <optional>
#include <sodium.h>

namespace tessary {

namespace {

using namespace std::chrono_literals;

std::chrono::milliseconds headTimeout = 30s;

// The last answer still reaches the player: the socket is freed once it has written everything
// and closed, or after the head time-out when the player stops reading.
struct SocketCloser {
    void operator()(QTcpSocket* socket) const
    {
        if (socket->state() == QAbstractSocket::UnconnectedState) {
            socket->deleteLater();
            return;
        }
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(headTimeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->disconnectFromHost();
    }
};

// Compared in constant time: the path is the only secret a caller must know.
bool isServedPath(const QByteArray& path, const QByteArray& served)
{
    return path.size() == served.size() && sodium_memcmp(path.constData(), served.constData(), size_t(path.size())) == 0;
}

// The next request head, or nullopt when the connection should end: the player closed it, the
// time-out passed, the server is gone while idle, or the head was refused (answered here).
QCoro::Task<std::optional<HttpRequestHead>> readHead(QTcpSocket& socket, QByteArray& buffer, const ProxyRoute& route)
{
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(headTimeout);
    for (;;) {
        buffer += socket.read(proxyRequestHeadLimit + 4 - buffer.size());
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end >= 0) {
            std::optional<HttpRequestHead> head = parseHttpRequestHead(QByteArrayView(buffer).first(end));
            buffer.remove(0, end + 4);
            if (!head)
                ProxyResponse(socket, false, false).answerEmpty(400);
            co_return head;
        }
        if (buffer.size() > proxyRequestHeadLimit) {
            ProxyResponse(socket, false, false).answerEmpty(431);
            co_return std::nullopt;
        }
        if (socket.state() != QAbstractSocket::ConnectedState || !deadline.isActive() || !route.server)
            co_return std::nullopt;
        if (socket.bytesAvailable() > 0)
            continue;
        co_await SignalWait()
            .on(&socket, &QTcpSocket::readyRead)
            .on(&socket, &QTcpSocket::disconnected)
            .on(&deadline, &QTimer::timeout)
            .on(route.server.data(), &QObject::destroyed);
    }
}

QCoro::Task<> answer(const HttpRequestHead& request, ProxyResponse& response, const ProxyRoute& route)
{
    if (!isServedPath(request.path(), route.path)) {
        response.answerEmpty(404);
        co_return;
    }
    try {
        co_await (*route.handler)(request, response);
        if (!response.headWritten())
            response.answerEmpty(500);
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Streaming proxy request failed: ")
                                 + maskSecrets(QString::fromUtf8(error.what())));
        if (response.headWritten())
            response.breakOff();
        else
            response.answerEmpty(500);
    }
}

} // namespace

QCoro::Task<> serveProxyConnection(QTcpSocket* socket, ProxyRoute route)
{
    const std::unique_ptr<QTcpSocket, SocketCloser> owned(socket);
    QByteArray buffer;
    for (;;) {
        const std::optional<HttpRequestHead> request = co_await readHead(*socket, buffer, route);
        if (!request)
            co_return;
        ProxyResponse response(*socket, request->method == "HEAD",
                               request->keepsConnection() && !request->announcesBody());
        co_await answer(*request, response, route);
        if (!response.connectionReusable() || !route.server)
            co_return;
    }
}

void setProxyHeadTimeoutForTesting(std::chrono::milliseconds timeout)
{
    headTimeout = timeout.count() > 0 ? timeout : 30s;
}

} // namespace tessary
