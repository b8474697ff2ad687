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

LoopbackServer::Response LoopbackServer::plain(int status, const QByteArray& reason, const QByteArray& body)
{
    Response response;
    response.status = status;
    response.reason = reason;
    response.body = body;
    return response;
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

QByteArray headOf(const LoopbackServer::Response& response)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " " + response.reason + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    const qint64 length = response.fillerBodyBytes > 0 ? response.fillerBodyBytes : response.body.size();
    head += response.chunked ? QByteArray("Transfer-Encoding: chunked\r\n")
                             : "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (response.dropAfterBytes)
        head += "Connection: close\r\n";
    return head + "\r\n";
}

} // namespace

// Writes one reply as the connection drains, keeping at most a few pieces in the socket's buffer:
// the head, then the body (in chunks when asked), until a drop or a stall, waiting at a hold.
class ReplyWriter : public QObject {
public:
    ReplyWriter(QTcpSocket* socket, LoopbackServer::Response response)
        : QObject(socket), socket_(socket), response_(std::move(response))
    {
        pending_ = headOf(response_);
        bodySize_ = response_.fillerBodyBytes > 0 ? response_.fillerBodyBytes : response_.body.size();
        bodyLeft_ = bodySize_;
        connect(socket_, &QTcpSocket::bytesWritten, this, &ReplyWriter::pump);
        pump();
    }

    // The body waits at holdAfterBytes for release().
    bool holding() const
    {
        return response_.holdAfterBytes && bodyLeft_ > 0 && bodySize_ - bodyLeft_ >= *response_.holdAfterBytes;
    }
    void release()
    {
        response_.holdAfterBytes.reset();
        pump();
    }

private:
    static constexpr qint64 pieceBytes = 256 * 1024;

    void pump()
    {
        while (socket_->bytesToWrite() < 4 * pieceBytes) {
            if (pending_.isEmpty() && !nextPiece()) {
                if (!holding())
                    finish();
                return;
            }
            qint64 take = pending_.size();
            if (response_.stallAfterBytes)
                take = std::min(take, *response_.stallAfterBytes - written_);
            if (take <= 0)
                return stall();
            socket_->write(pending_.left(take));
            pending_.remove(0, take);
            written_ += take;
        }
    }

    // The next piece of the body into pending_; false once the body (and its last chunk) is out,
    // or the connection was dropped.
    bool nextPiece()
    {
        const qint64 sent = bodySize_ - bodyLeft_;
        if (response_.dropAfterBytes && (sent >= *response_.dropAfterBytes || bodyLeft_ == 0)) {
            socket_->flush();
            socket_->abort();
            return false;
        }
        if (holding())
            return false;
        if (bodyLeft_ == 0) {
            if (!response_.chunked || lastChunkSent_)
                return false;
            lastChunkSent_ = true;
            pending_ = "0\r\n\r\n";
            return true;
        }
        qint64 take = std::min(bodyLeft_, pieceBytes);
        if (response_.dropAfterBytes)
            take = std::min(take, *response_.dropAfterBytes - sent);
        if (response_.holdAfterBytes)
            take = std::min(take, *response_.holdAfterBytes - sent);
        const QByteArray piece = response_.fillerBodyBytes > 0 ? QByteArray(take, 'x') : response_.body.mid(sent, take);
        bodyLeft_ -= take;
        pending_ = response_.chunked ? QByteArray::number(take, 16) + "\r\n" + piece + "\r\n" : piece;
        return true;
    }

    void finish()
    {
        disconnect(socket_, nullptr, this, nullptr);
        deleteLater();
    }

    void stall() { disconnect(socket_, nullptr, this, nullptr); }

    QTcpSocket* socket_;
    LoopbackServer::Response response_;
    QByteArray pending_;
    qint64 bodySize_ = 0;
    qint64 bodyLeft_ = 0;
    qint64 written_ = 0;
    bool lastChunkSent_ = false;
};

void LoopbackServer::releaseHeldBodies()
{
    for (const QPointer<ReplyWriter>& writer : std::exchange(heldReplies_, {})) {
        if (writer)
            writer->release();
    }
}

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
                    QTimer::singleShot(response.delayMs, socket, [socket, response] { new ReplyWriter(socket, response); });
                } else if (auto* writer = new ReplyWriter(socket, response); writer->holding()) {
                    heldReplies_.append(writer);
                }
            }
        });
    }
}

} // namespace tessary::test
