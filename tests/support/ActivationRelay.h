#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

namespace tessary::test {

// Listens on the IPv6 loopback address [::1] and relays every connection byte for byte to a
// server on 127.0.0.1, so a client can be tested against an IPv6 endpoint with the real peer
// behind it.
class ActivationIPv6Relay : public QObject {
    Q_OBJECT
public:
    explicit ActivationIPv6Relay(quint16 targetPort, QObject* parent = nullptr);

    quint16 port() const { return server_.serverPort(); }
    int connections() const { return connections_; }

private:
    void onConnection();

    QTcpServer server_;
    quint16 targetPort_;
    int connections_ = 0;
};

} // namespace tessary::test
