#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QCoro/QCoroTask>

class QTcpSocket;

namespace tessary {

// One answer of the streaming proxy, written to the player's connection: the head, its body
// framed by "content-length" or else by closing the connection, then the body as the player takes
// it. The proxy reads nothing more from the storage service while the player has more than a
// little unsent, so a paused player holds no growing buffer.
class ProxyResponse {
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    // `headOnly`: the answer to a HEAD request, which carries no body. `keepConnection`: the
    // player may send another request on this connection afterwards.
    ProxyResponse(QTcpSocket& socket, bool headOnly, bool keepConnection);

    // The status line and the headers (names in lower case). Adds "connection: close" when no
    // "content-length" frames the body or the connection is not kept.
    void writeHead(int status, const Headers& headers);
    // An answer without a body: the headers and "content-length: 0".
    void answerEmpty(int status, Headers headers = {});
    // Resumes once the player has taken enough that more may be written; false when it is gone.
    QCoro::Task<bool> drained();
    void writeBody(const QByteArray& bytes);
    // Ends the answer short of what its head promised: the player sees it incomplete (the bytes
    // written so far, then the end of the connection; a connection reset when the body's end is
    // the connection's end).
    void breakOff();

    bool headOnly() const { return headOnly_; }
    bool headWritten() const { return headWritten_; }
    bool playerGone() const;
    QTcpSocket& socket() const { return socket_; }
    // The connection can carry the player's next request.
    bool connectionReusable() const;

private:
    QTcpSocket& socket_;
    bool headOnly_;
    bool keepConnection_;
    bool framedByLength_ = false;
    bool headWritten_ = false;
    bool brokenOff_ = false;
};

} // namespace tessary
