/*
 * Listens on both loopback addresses and hands each accepted socket to serveProxyConnection with
 * the one path served and a shared handler. A restart deletes the held proxy before building the
 * next, which frees a fixed port for binding again. The token and the detached sockets outlive
 * that restart.
 */
#include "browser/proxy/StreamingProxy.h"

#include "browser/proxy/StreamingProxyErrors.h"
#include "browser/proxy/StreamingProxyHandler.h"
#include "crypto/RcloneChunkCipher.h"
#include "platform/SecureRandom.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>
#include <cstdio>

namespace tessary {

namespace {

// Owned by the application, so that the server closes before the event loop's machinery goes.
QPointer<StreamingProxy>& heldProxy()
{
    // The QPointer empties itself when the proxy is deleted, by the application or by a restart,
    // so a later delete meets null and does nothing.
    static QPointer<StreamingProxy> proxy;
    return proxy;
}

// Machines without IPv6 on the loopback interface have no ::1 to take.
bool isAbsentAddress(QAbstractSocket::SocketError error)
{
    return error == QAbstractSocket::SocketAddressNotAvailableError
        || error == QAbstractSocket::UnsupportedSocketOperationError;
}

StreamingProxy& serveStreamingProxy(const StorageProfile& profile, quint16 port)
{
    // If the constructor throws, the slot has not been set yet and stays empty.
    auto* proxy = new StreamingProxy(profile, port);
    proxy->setParent(QCoreApplication::instance());
    heldProxy() = proxy;
    std::printf("Proxying at http://localhost:%u\n", unsigned(heldProxy()->port()));
    std::fflush(stdout);
    return *heldProxy();
}

} // namespace

StreamingProxy::StreamingProxy(const StorageProfile& profile, quint16 port)
    : handler_(std::make_shared<const ProxyRequestHandler>(makeStreamingProxyHandler(profile)))
{
    listenOn(ipv4_, QHostAddress(QHostAddress::LocalHost), port);
    // With port 0 the system picks a free port for IPv4, say 51000, and IPv6 must then bind that
    // same number.
    port_ = ipv4_.serverPort();
    if (!ipv6_.listen(QHostAddress::LocalHostIPv6, port_) && !isAbsentAddress(ipv6_.serverError()))
        throw StreamingProxyStartError(QStringLiteral("The streaming proxy cannot listen on [::1]:%1: %2")
                                           .arg(port_).arg(ipv6_.errorString()));
    connect(&ipv4_, &QTcpServer::newConnection, this, [this] { accept(ipv4_); });
    connect(&ipv6_, &QTcpServer::newConnection, this, [this] { accept(ipv6_); });
}

StreamingProxy::~StreamingProxy() = default;

void StreamingProxy::listenOn(QTcpServer& server, const QHostAddress& address, quint16 port)
{
    if (!server.listen(address, port))
        throw StreamingProxyStartError(QStringLiteral("The streaming proxy cannot listen on %1:%2: %3")
                                           .arg(address.toString()).arg(port).arg(server.errorString()));
}

void StreamingProxy::accept(QTcpServer& server)
{
    const QByteArray path = '/' + streamingProxyToken().toLatin1();
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied each
    // time.
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        // The connection outlives the server: an answer under way finishes after a restart.
        socket->setParent(nullptr);
        serveProxyConnection(socket, {path, handler_, this});
    }
}

QString streamingProxyToken()
{
    static const QString token =
        QString::fromLatin1(SecureRandom::bytes(24).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    return token;
}

QString streamingProxyAddress(const QByteArray& presignedUrl, QByteArrayView fileNonce, quint16 port)
{
    // The last three values go in through one arg call, which replaces its markers in a single
    // pass. Chained calls would take the "%3" of an encoded "%3A" in the address for a marker.
    return QStringLiteral("http://localhost:%1/%2?apiurl=%3&nonce=%4")
        .arg(port)
        .arg(streamingProxyToken(), QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(presignedUrl))),
             toUrlSafeBase64(fileNonce.toByteArray()));
}

StreamingProxy& startStreamingProxy(const StorageProfile& profile, quint16 port)
{
    delete heldProxy().data();
    return serveStreamingProxy(profile, port);
}

} // namespace tessary
