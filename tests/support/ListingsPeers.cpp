#include "support/ListingsPeers.h"

#include "support/ListingsFixtures.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>
#include <stdexcept>

namespace tessary::test {

namespace {

QUrl objectUrl(const S3Peer& peer, const QString& bucket, const QString& key)
{
    return QUrl::fromEncoded((peer.endpoint + "/" + bucket + "/").toUtf8() + QUrl::toPercentEncoding(key, "/"));
}

// Sends all requests at once and waits for every reply; throws naming the first refused one.
QList<QByteArray> sendAll(const S3Peer& peer, const QByteArray& verb, const QList<QUrl>& urls, const QByteArray& body)
{
    // The server checks no signature but refuses anonymous deletes and overwrites, so the
    // requests name the peer's key pair with a placeholder signature.
    const QByteArray authorization = "AWS4-HMAC-SHA256 Credential=" + peer.accessKey.toUtf8()
        + "/20240101/us-east-1/s3/aws4_request, SignedHeaders=host, Signature=0";
    QNetworkAccessManager manager;
    QList<QNetworkReply*> replies;
    for (const QUrl& url : urls) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
        request.setRawHeader("Authorization", authorization);
        replies.append(manager.sendCustomRequest(request, verb, body));
    }
    QEventLoop loop;
    qsizetype pending = replies.size();
    for (QNetworkReply* reply : replies) {
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&] {
            if (--pending == 0)
                loop.quit();
        });
    }
    if (pending > 0)
        loop.exec();
    QList<QByteArray> bodies;
    QString failure;
    for (QNetworkReply* reply : replies) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        bodies.append(reply->readAll());
        if ((status < 200 || status >= 300) && failure.isEmpty())
            failure = verb + " " + reply->url().toString() + " gave " + QString::number(status) + ": "
                + QString::fromUtf8(bodies.last().left(300));
        reply->deleteLater();
    }
    if (!failure.isEmpty())
        throw std::runtime_error(failure.toStdString());
    return bodies;
}

} // namespace

S3Client listingsClient(const S3Peer& peer)
{
    S3ClientSettings settings;
    settings.endpoint = peer.host;
    settings.port = peer.port;
    settings.useSSL = false;
    settings.accessKey = peer.accessKey;
    settings.secretKey = peer.secretKey;
    settings.region = peer.region;
    return S3Client(settings);
}

S3Client listingsClient(const LoopbackServer& server)
{
    S3ClientSettings settings;
    settings.endpoint = QStringLiteral("127.0.0.1");
    settings.port = server.port();
    settings.useSSL = false;
    settings.accessKey = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
    settings.secretKey = QStringLiteral("stand-in-secret");
    settings.region = QStringLiteral("us-east-1");
    return S3Client(settings);
}

void putObjectsUnsigned(const S3Peer& peer, const QString& bucket, const QStringList& keys, const QByteArray& body)
{
    QList<QUrl> urls;
    for (const QString& key : keys)
        urls.append(objectUrl(peer, bucket, key));
    sendAll(peer, "PUT", urls, body);
}

void deleteObjectUnsigned(const S3Peer& peer, const QString& bucket, const QString& key)
{
    sendAll(peer, "DELETE", {objectUrl(peer, bucket, key)}, {});
}

QByteArray getObjectUnsigned(const S3Peer& peer, const QString& bucket, const QString& key)
{
    return sendAll(peer, "GET", {objectUrl(peer, bucket, key)}, {}).first();
}

ScriptedS3::ScriptedS3(QList<LoopbackServer::Response> replies)
    : replies_(std::move(replies)),
      server_([this](const LoopbackServer::Request&) {
          if (next_ < replies_.size())
              return replies_[next_++];
          return LoopbackServer::xml(500, "<Error><Code>InternalError</Code><Message>no more scripted replies</Message></Error>");
      })
{
}

LoopbackServer::Response fixtureReply(const QString& name)
{
    return LoopbackServer::xml(200, s3xmlFixture(name));
}

LoopbackServer::Response xmlReply(const QByteArray& body, int status)
{
    return LoopbackServer::xml(status, body);
}

QStringList queryOf(const LoopbackServer::Request& request)
{
    const qsizetype mark = request.target.indexOf('?');
    if (mark < 0)
        return {};
    QStringList parameters;
    for (const QByteArray& item : request.target.mid(mark + 1).split('&'))
        parameters.append(QUrl::fromPercentEncoding(QByteArray(item).replace('+', ' ')));
    return parameters;
}

} // namespace tessary::test
