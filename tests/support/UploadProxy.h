#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <functional>

class QTcpSocket;

namespace tessary::test {

// A recording HTTP/1.1 proxy on 127.0.0.1 in front of the S3 test server: it passes every byte
// through unchanged and notes each request's method, target and headers as they were sent (the
// S3 server itself accepts what it should refuse, so the wire is where requests are judged). It
// can break the connection in the middle of chosen requests' bodies, like a network that fails,
// keep chosen requests running by holding their replies back, and refuse chosen requests with an
// S3 error of its own (for requests without a body to cut, such as a copy).
class UploadProxy : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;                    // path and query as sent
        QMap<QByteArray, QByteArray> headers; // lower-case names
        qint64 bodyLength = 0;                // the announced Content-Length

        // Decoded query parameters: "name" or "name=value", in order.
        QStringList query() const;
        bool hasQuery(const QString& name) const;
        std::optional<QString> queryValue(const QString& name) const;
    };
    using RequestFilter = std::function<bool(const Request&)>;

    UploadProxy(const QString& upstreamHost, quint16 upstreamPort, QObject* parent = nullptr);
    ~UploadProxy() override;

    quint16 port() const { return server_.serverPort(); }
    QList<Request> requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }
    // Requests for which the filter holds have their connection closed after half of the body
    // went through (every attempt, so client retries fail too). Empty filter: none.
    void setDropFilter(RequestFilter filter) { dropFilter_ = std::move(filter); }
    // Requests for which the filter holds reach the server, but nothing of their connection's
    // replies beyond the first passBytes bytes reaches the client any more, and the client's side
    // stays open: for the client they run until it gives up or the proxy ends. Empty filter: none.
    void setHoldFilter(RequestFilter filter, qint64 passBytes = 0)
    {
        holdFilter_ = std::move(filter);
        heldReplyPassBytes_ = passBytes;
    }
    // Requests for which the filter holds never reach the server: once their body has arrived the
    // proxy answers with `status` and an S3 Error document of `code` (every attempt, so client
    // retries fail too). Empty filter: none.
    void setErrorFilter(RequestFilter filter, int status = 403, QByteArray code = "AccessDenied")
    {
        errorFilter_ = std::move(filter);
        errorStatus_ = status;
        errorCode_ = std::move(code);
    }
    // Called as each request's head arrives, before it is passed on.
    void setOnRequest(std::function<void(const Request&)> onRequest) { onRequest_ = std::move(onRequest); }

    // Part uploads (PUT with a partNumber) among the recorded requests, each part (upload id and
    // part number) once: the HTTP client sends a request again on a fresh connection when the
    // server closed the kept-alive one under it, so the wire may show a part twice.
    int partUploads() const;

private:
    struct Connection;
    void onConnection();
    void onClientData(Connection* connection);
    // Breaks both sides at once.
    void close(Connection* connection);
    // Passes the server's last bytes on, then closes the client's side once they are written.
    void closeAfterReply(Connection* connection);
    // Sends the error reply of the error filter and closes the client's side once it is written.
    void answerWithError(Connection* connection);
    // Stops relaying and frees the record; false when it was already gone.
    bool forget(Connection* connection);

    QString upstreamHost_;
    quint16 upstreamPort_;
    QTcpServer server_;
    QList<Request> requests_;
    RequestFilter dropFilter_;
    RequestFilter holdFilter_;
    qint64 heldReplyPassBytes_ = 0;
    RequestFilter errorFilter_;
    int errorStatus_ = 403;
    QByteArray errorCode_;
    std::function<void(const Request&)> onRequest_;
    QList<Connection*> connections_;
};

} // namespace tessary::test
