#include "ProxyPlayer.h"

#include "support/Async.h"

#include <stdexcept>

namespace tessary::test {

namespace {

// A player takes what it needs as it plays: what it has not read stays in the network, as it
// does for a paused player, instead of piling up in the socket.
constexpr qint64 playerReadBuffer = 256 * 1024;

} // namespace

ProxyPlayer::ProxyPlayer(quint16 port, const QHostAddress& address)
{
    socket_.setReadBufferSize(playerReadBuffer);
    socket_.connectToHost(address, port);
    if (!socket_.waitForConnected(20000))
        throw std::runtime_error("cannot connect to the proxy: " + socket_.errorString().toStdString());
}

ProxyPlayer::ProxyPlayer(quint16 port, const QString& hostName)
{
    socket_.setReadBufferSize(playerReadBuffer);
    socket_.connectToHost(hostName, port);
    if (!socket_.waitForConnected(20000))
        throw std::runtime_error("cannot connect to the proxy: " + socket_.errorString().toStdString());
}

void ProxyPlayer::send(const QByteArray& method, const QByteArray& target, const HeaderList& headers)
{
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nhost: localhost\r\n";
    for (const auto& [name, value] : headers)
        request += name + ": " + value + "\r\n";
    headRequest_ = method == "HEAD";
    reply_ = {};
    sendRaw(request + "\r\n");
}

void ProxyPlayer::sendRaw(const QByteArray& bytes)
{
    socket_.write(bytes);
    socket_.flush();
}

std::optional<qint64> ProxyPlayer::expectedLength() const
{
    if (headRequest_)
        return 0;
    if (const std::optional<QByteArray> length = reply_.header("content-length"))
        return length->toLongLong();
    return std::nullopt;
}

void ProxyPlayer::consume()
{
    buffer_ += socket_.readAll();
    if (!reply_.headComplete) {
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QList<QByteArray> lines = buffer_.first(end).split('\n');
        reply_.status = lines.value(0).split(' ').value(1).toInt();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            reply_.headers.insert(lines[i].first(colon).trimmed().toLower(), lines[i].sliced(colon + 1).trimmed());
        }
        reply_.headComplete = true;
        buffer_.remove(0, end + 4);
    }
    const std::optional<qint64> length = expectedLength();
    const qint64 take = length ? std::min(qint64(buffer_.size()), *length - reply_.body.size()) : buffer_.size();
    reply_.body += buffer_.first(take);
    buffer_.remove(0, take);
    reply_.complete = length ? reply_.body.size() == *length : closed();
}

const PlayerReply& ProxyPlayer::waitForBody(qint64 bytes)
{
    waitUntil([&] {
        consume();
        return (reply_.headComplete && (reply_.body.size() >= bytes || reply_.complete)) || closed();
    });
    consume();
    return reply_;
}

const PlayerReply& ProxyPlayer::waitForReply()
{
    waitUntil([&] {
        consume();
        return reply_.complete || closed();
    });
    consume();
    return reply_;
}

void ProxyPlayer::waitForClose()
{
    waitUntil([&] {
        consume();
        return closed();
    });
}

PlayerReply fetch(quint16 port, const QByteArray& target, const HeaderList& headers, const QByteArray& method)
{
    ProxyPlayer player(port);
    player.send(method, target, headers);
    return player.waitForReply();
}

} // namespace tessary::test
