#pragma once

#include "browser/proxy/HttpRequestHead.h"
#include "browser/proxy/ProxyResponse.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

class QTcpSocket;

namespace tessary {

// Answers one request of a player; what it leaves unanswered is answered 500.
using ProxyRequestHandler = std::function<QCoro::Task<>(HttpRequestHead request, ProxyResponse& response)>;

// Where a connection's requests go: the only path served (any other is 404), its handler, and
// the server the connection came from. Once the server is gone, the connection finishes the
// answer under way and closes instead of waiting for another request.
struct ProxyRoute {
    QByteArray path;
    std::shared_ptr<const ProxyRequestHandler> handler;
    QPointer<QObject> server;
};

// The largest request head read (request line and fields): a longer one is answered 431.
inline constexpr qsizetype proxyRequestHeadLimit = 16 * 1024;

// Serves the requests of one player connection, one after the other, until either side ends it
// or no complete head arrives within the head time-out; takes the socket over and frees it at
// the end. A request announcing a body is answered and the connection then closed (the proxy
// reads no bodies).
QCoro::Task<> serveProxyConnection(QTcpSocket* socket, ProxyRoute route);

// How long a connection may take to send a complete request head, at its start and between
// requests, is 30 s. Tests shorten it; zero restores it.
void setProxyHeadTimeoutForTesting(std::chrono::milliseconds timeout);

} // namespace tessary
