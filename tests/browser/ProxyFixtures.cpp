#include "ProxyFixtures.h"

#include "browser/proxy/StreamingProxy.h"
#include "crypto/KeyMaterial.h"
#include "storage/PresignObjectUrl.h"
#include "support/DownloadPeers.h"
#include "support/ListingsPeers.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tessary::test {

ProxyObjects& ProxyObjects::instance()
{
    static ProxyObjects objects;
    return objects;
}

ProxyObjects::ProxyObjects() : peer_(S3Peer::get()), bucket_(peer_.freshBucket()) {}

const CryptObject& ProxyObjects::ofSize(qint64 size)
{
    return named(QStringLiteral("size-%1").arg(size), patternBytes(size, quint32(size) + 11), downloadPassword());
}

const CryptObject& ProxyObjects::named(const QString& name, const QByteArray& plain, const QString& password)
{
    const auto found = objects_.constFind(name);
    if (found != objects_.constEnd())
        return *found;
    Rclone rclone(password, "s3:" + bucket_, false);
    rclone.addS3Remote(peer_);
    // One PUT, as an upload of known size makes it.
    const ProcessResult result = rclone.run(
        {QStringLiteral("rcat"), QStringLiteral("--streaming-upload-cutoff"), QStringLiteral("64M"), "secret:" + name}, plain);
    if (result.exitCode != 0)
        throw std::runtime_error("rclone rcat failed: " + result.err.toStdString());
    CryptObject object{name + QStringLiteral(".bin"), plain, {}};
    object.stored = getObjectUnsigned(peer_, bucket_, object.key);
    return *objects_.insert(name, object);
}

StorageProfile ProxyObjects::profile() const
{
    return downloadProfile(peer_, bucket_, true);
}

StorageProfile ProxyObjects::profileFor(const QString& password) const
{
    StorageProfile other = profile();
    other.rcloneDerivedKey = deriveRcloneKey(SecretBytes(password.toUtf8()));
    return other;
}

QByteArray ProxyObjects::presignedUrl(const QString& key) const
{
    return presignObjectUrl(key, std::nullopt, false, std::nullopt, profile());
}

qint64 socketBufferCeiling()
{
    const auto largest = [](const char* path) {
        QFile limits(QString::fromLatin1(path));
        if (!limits.open(QIODevice::ReadOnly))
            return 32 * mib;
        return QString::fromLatin1(limits.readAll()).split(u'\t').last().trimmed().toLongLong();
    };
    return largest("/proc/sys/net/ipv4/tcp_rmem") + 2 * largest("/proc/sys/net/ipv4/tcp_wmem");
}

QByteArray proxyTarget(const QByteArray& presignedUrl, const QByteArray& nonce)
{
    // Cut by hand: QUrl would normalise the escapes, which is what is under test.
    const QByteArray address = streamingProxyAddress(presignedUrl, nonce).toLatin1();
    return address.sliced(address.indexOf('/', QByteArrayView("http://").size()));
}

LoopbackServer::Response rangeReply(const QByteArray& stored, const LoopbackServer::Request& request)
{
    LoopbackServer::Response reply;
    reply.headers = {{"Content-Type", "application/octet-stream"}, {"Accept-Ranges", "bytes"}};
    if (!request.headers.contains("range")) {
        reply.body = stored;
        return reply;
    }
    static const QRegularExpression single(QStringLiteral("^bytes=(\\d+)-(\\d*)$"));
    const QRegularExpressionMatch match = single.match(QString::fromLatin1(request.headers.value("range")));
    EXPECT_TRUE(match.hasMatch()) << request.headers.value("range").toStdString();
    const qint64 first = match.captured(1).toLongLong();
    if (first >= stored.size())
        return LoopbackServer::xml(416, "<Error><Code>InvalidRange</Code></Error>");
    const qint64 last = match.captured(2).isEmpty() ? stored.size() - 1
                                                    : std::min(match.captured(2).toLongLong(), qint64(stored.size()) - 1);
    reply.status = 206;
    reply.reason = "Partial Content";
    reply.headers.append({"Content-Range", QStringLiteral("bytes %1-%2/%3").arg(first).arg(last).arg(stored.size()).toLatin1()});
    reply.body = stored.mid(first, last - first + 1);
    return reply;
}

QByteArray standInUrl(const LoopbackServer& server, const QString& key)
{
    return server.baseUrl().toUtf8() + "/videos/" + QUrl::toPercentEncoding(key)
        + "?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Credential=AKIAEXAMPLE%2F20240501%2Fus-east-1%2Fs3%2Faws4_request"
          "&X-Amz-Date=20240501T000000Z&X-Amz-Expires=604800&X-Amz-SignedHeaders=host"
          "&X-Amz-Signature=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
}

} // namespace tessary::test
