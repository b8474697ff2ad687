#pragma once

#include "browser/proxy/ProxyConnection.h"
#include "platform/SecretMask.h"
#include "storage/StorageProfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <memory>

namespace tessary {

// The local decrypting streaming proxy: an HTTP/1.1 server on the loopback interface that media
// players stream encrypted videos through (streamingProxyHandler answers each request with
// plaintext). It listens on 127.0.0.1 and, where the machine has it, ::1, both on one port, so
// no other process can take the address "localhost" resolves to first; either address taken
// fails the start. Only the path "/" + streamingProxyToken() is served: any other caller on the
// machine, a web page in the user's browser among them, gets 404 and no request leaves.
//
// Listening starts with the object and stops when it is destroyed; answers already streaming go
// on with the key they started with and are not waited for. Runs on the UI event loop.
class StreamingProxy : public QObject {
    Q_OBJECT
public:
    // Listens on `port` (0: a free port, the same on both addresses). Throws
    // StreamingProxyStartError when an address cannot be bound and MissingEncryptionKeyError when
    // the profile has no derived key.
    explicit StreamingProxy(const StorageProfile& profile, quint16 port = streamingProxyPort);
    ~StreamingProxy() override;

    quint16 port() const { return port_; }

private:
    void listenOn(QTcpServer& server, const QHostAddress& address, quint16 port);
    void accept(QTcpServer& server);

    QTcpServer ipv4_;
    QTcpServer ipv6_;
    quint16 port_ = 0;
    std::shared_ptr<const ProxyRequestHandler> handler_;
};

// 32 URL-safe characters from the secure random source, made once per process run and kept
// across restarts of the proxy, so addresses handed out earlier keep working.
QString streamingProxyToken();

// The proxy address of an object: "http://localhost:" + port + "/" + token + "?apiurl=" + the
// presigned GET address percent-encoded as a whole + "&nonce=" + the 24-byte file nonce as
// URL-safe Base64.
QString streamingProxyAddress(const QByteArray& presignedUrl, QByteArrayView fileNonce,
                              quint16 port = streamingProxyPort);

// Closes the proxy held in the process-wide slot, if any, and serves anew with `profile`'s key:
// every start binds a fresh server, so the key is the one of the last encrypted-video open.
// Prints "Proxying at http://localhost:" + port to standard output. Throws as StreamingProxy
// does; the slot is then empty.
StreamingProxy& startStreamingProxy(const StorageProfile& profile, quint16 port = streamingProxyPort);

} // namespace tessary
