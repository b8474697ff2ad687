#pragma once

#include "storage/S3Client.h"
#include "support/LoopbackServer.h"
#include "support/TestPeers.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>

namespace tessary::test {

// Our S3 client pointed at the S3 test server, or at a loopback stand-in.
S3Client listingsClient(const S3Peer& peer);
S3Client listingsClient(const LoopbackServer& server);

// Fixture set-up without our own client (the server checks no signatures): PUTs many objects at
// once, each with `body`, and fails when any is refused. The server handles about 130 requests a
// second, whatever their concurrency.
void putObjectsUnsigned(const S3Peer& peer, const QString& bucket, const QStringList& keys,
                        const QByteArray& body = "x");
// DELETE without a version id: a delete marker in a versioned bucket.
void deleteObjectUnsigned(const S3Peer& peer, const QString& bucket, const QString& key);
// The text of a GET (fails on any status but 200).
QByteArray getObjectUnsigned(const S3Peer& peer, const QString& bucket, const QString& key);

// Everything a stream yields, in order.
template<typename T>
QCoro::Task<QList<T>> collect(QCoro::AsyncGenerator<T> stream)
{
    QList<T> items;
    auto it = co_await stream.begin();
    while (it != stream.end()) {
        items.append(*it);
        co_await ++it;
    }
    co_return items;
}

// A stand-in that answers its requests with the given replies in order (then 500).
class ScriptedS3 {
public:
    explicit ScriptedS3(QList<LoopbackServer::Response> replies);
    LoopbackServer& server() { return server_; }
    S3Client client() const { return listingsClient(server_); }
    QList<LoopbackServer::Request> requests() const { return server_.requests(); }

private:
    QList<LoopbackServer::Response> replies_;
    qsizetype next_ = 0;
    LoopbackServer server_;
};

// A 200 reply with a fixture of tests/fixtures/s3xml/ or a literal body.
LoopbackServer::Response fixtureReply(const QString& name);
LoopbackServer::Response xmlReply(const QByteArray& body, int status = 200);

// The decoded query parameters of a recorded request, in order ("name" or "name=value").
QStringList queryOf(const LoopbackServer::Request& request);

} // namespace tessary::test
