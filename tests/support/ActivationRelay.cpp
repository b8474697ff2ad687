/*
 * Accepts connections on the IPv6 loopback and pairs each client with its own socket to the target
 * port on the IPv4 loopback, copying bytes both ways through signal handlers. Nothing moves until
 * the event loop of the relay's thread spins.
 */
#include "support/ActivationRelay.h"

#include <QTcpSocket>
#include <stdexcept>

namespace tessary::test {

ActivationIPv6Relay::ActivationIPv6Relay(quint16 targetPort, QObject* parent)
    : QObject(parent), targetPort_(targetPort)
{
    // Port 0 lets the system pick a free port, which port() then reports.
    if (!server_.listen(QHostAddress::LocalHostIPv6, 0))
        throw std::runtime_error("IPv6 relay cannot listen on [::1]: " + server_.errorString().toStdString());
    connect(&server_, &QTcpServer::newConnection, this, &ActivationIPv6Relay::onConnection);
}

void ActivationIPv6Relay::onConnection()
{
    // One newConnection signal can stand for several waiting clients, so the queue is drained.
    while (QTcpSocket* client = server_.nextPendingConnection()) {
        ++connections_;
        auto* upstream = new QTcpSocket(client);
        // Bytes that arrive before the upstream connection stands wait in the client socket.
        connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] {
            if (upstream->state() == QAbstractSocket::ConnectedState)
                upstream->write(client->readAll());
        });
        connect(upstream, &QTcpSocket::readyRead, client, [client, upstream] { client->write(upstream->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        // Bytes already received raise no second readyRead, so they are forwarded here.
        connect(upstream, &QTcpSocket::connected, client, [client, upstream] {
            if (client->bytesAvailable() > 0)
                upstream->write(client->readAll());
        });
        upstream->connectToHost(QHostAddress::LocalHost, targetPort_);
    }
}

} // namespace tessary::test
