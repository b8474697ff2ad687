/*
 * Writes one HTTP/1.1 answer to a player's socket and remembers how its body was framed. writeHead
 * settles that framing, and breakOff and connectionReusable depend on it, so the head must come
 * first. Between body writes the caller awaits drained, which pauses until the socket's unsent
 * bytes are back within the limit.
 */
#include "browser/proxy/ProxyResponse.h"

#include "browser/proxy/SignalWait.h"

#include <QTcpSocket>

namespace tessary {

namespace {

// What may wait unsent in the player's connection before the proxy stops reading the storage
// service's reply.
constexpr qint64 unsentBytesLimit = 512 * 1024;

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 416: return "Range Not Satisfiable";
    case 431: return "Request Header Fields Too Large";
    default: return "Internal Server Error";
    }
}

} // namespace

ProxyResponse::ProxyResponse(QTcpSocket& socket, bool headOnly, bool keepConnection)
    : socket_(socket), headOnly_(headOnly), keepConnection_(keepConnection)
{
}

void ProxyResponse::writeHead(int status, const Headers& headers)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers) {
        framedByLength_ = framedByLength_ || name == "content-length";
        head += name + ": " + value + "\r\n";
    }
    // Without a length, closing the connection is the body's only end mark, so it cannot carry
    // another answer.
    keepConnection_ = keepConnection_ && framedByLength_;
    if (!keepConnection_)
        head += "connection: close\r\n";
    socket_.write(head + "\r\n");
    headWritten_ = true;
}

void ProxyResponse::answerEmpty(int status, Headers headers)
{
    headers.append(qMakePair(QByteArray("content-length"), QByteArray("0")));
    writeHead(status, headers);
}

QCoro::Task<bool> ProxyResponse::drained()
{
    // One bytesWritten may still leave too much unsent, so the amount is checked again after each
    // wake-up.
    while (!playerGone() && socket_.bytesToWrite() > unsentBytesLimit)
        co_await SignalWait().on(&socket_, &QTcpSocket::bytesWritten).on(&socket_, &QTcpSocket::disconnected);
    co_return !playerGone();
}

void ProxyResponse::writeBody(const QByteArray& bytes)
{
    if (!bytes.isEmpty())
        socket_.write(bytes);
}

void ProxyResponse::breakOff()
{
    brokenOff_ = true;
    // With a length, an orderly close still lets the player notice the missing bytes. Without one
    // it would look like a complete body, so the connection is aborted.
    if (framedByLength_) {
        socket_.disconnectFromHost();
        return;
    }
    socket_.flush();
    socket_.abort();
}

bool ProxyResponse::playerGone() const
{
    return socket_.state() != QAbstractSocket::ConnectedState;
}

bool ProxyResponse::connectionReusable() const
{
    return keepConnection_ && !brokenOff_ && !playerGone();
}

} // namespace tessary
