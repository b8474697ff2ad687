// The streaming proxy's answers: objects written by rclone to the S3 test server, read through
// the proxy by plaintext range, against slices of their plaintext; the same requests against a
// stand-in that serves the same bytes show what the proxy asks the storage service for.
#include "browser/proxy/StreamingProxy.h"

#include "ProxyFixtures.h"
#include "ProxyPlayer.h"
#include "support/DownloadPeers.h"
#include "support/LoopbackServer.h"

#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;

namespace {

constexpr qint64 aboutThreeMiB = 3 * 1024 * 1024 + 4321;

TEST(StreamingProxy, AnswersEachRangeWithExactlyItsPlaintextAndAsksOnlyForTheBlocksHoldingIt)
{
    struct Case {
        qint64 size;
        const char* range; // nullptr: none
        const char* method;
        const char* upstreamRange; // nullptr: none, the whole object
        int status;
        const char* contentRange; // nullptr: none
        qint64 first;             // the plaintext slice answered
        qint64 length;            // also the content-length (HEAD: of the GET)
    };
    const Case cases[] = {
        {200000, nullptr, "GET", nullptr, 200, nullptr, 0, 200000},
        // Read to the end from the first block, the object comes whole and its header is dropped.
        {200000, "bytes=0-", "GET", nullptr, 206, "bytes 0-199999/200000", 0, 200000},
        {200000, "bytes=100-", "GET", nullptr, 206, "bytes 100-199999/200000", 100, 199900},
        {200000, "bytes=0-1", "GET", "bytes=32-65583", 206, "bytes 0-1/200000", 0, 2},
        {200000, "bytes=65536-131071", "GET", "bytes=65584-131135", 206, "bytes 65536-131071/200000", 65536, 65536},
        {200000, "bytes=65536-65536", "GET", "bytes=65584-131135", 206, "bytes 65536-65536/200000", 65536, 1},
        {200000, "bytes=70000-", "GET", "bytes=65584-", 206, "bytes 70000-199999/200000", 70000, 130000},
        // Three blocks, closed: not a byte of the last block's rest goes out.
        {aboutThreeMiB, "bytes=100-196000", "GET", "bytes=32-196687", 206, "bytes 100-196000/3150049", 100, 195901},
        // An end past the plaintext is clamped; a start at or past it is unsatisfiable, whether
        // it falls in the last block (the service answers) or past the object (it refuses too).
        {200000, "bytes=199990-250000", "GET", "bytes=196688-262239", 206, "bytes 199990-199999/200000", 199990, 10},
        {200000, "bytes=200005-200010", "GET", "bytes=196688-262239", 416, "bytes */200000", 0, 0},
        {200000, "bytes=300000-", "GET", "bytes=262240-", 416, nullptr, 0, 0},
        {0, nullptr, "GET", nullptr, 200, nullptr, 0, 0},
        // The whole (empty) object names its size, unlike a refused range.
        {0, "bytes=0-", "GET", nullptr, 416, "bytes */0", 0, 0},
        {200000, "bytes=70000-", "HEAD", "bytes=65584-", 206, "bytes 70000-199999/200000", 70000, 130000},
        {1, nullptr, "GET", nullptr, 200, nullptr, 0, 1},
        {65535, nullptr, "GET", nullptr, 200, nullptr, 0, 65535},
        {65536, "bytes=65535-", "GET", nullptr, 206, "bytes 65535-65535/65536", 65535, 1},
        {131072, nullptr, "GET", nullptr, 200, nullptr, 0, 131072},
        {131072, "bytes=65536-", "GET", "bytes=65584-", 206, "bytes 65536-131071/131072", 65536, 65536},
        {aboutThreeMiB, nullptr, "GET", nullptr, 200, nullptr, 0, aboutThreeMiB},
        {aboutThreeMiB, "bytes=0-", "HEAD", nullptr, 206, "bytes 0-3150048/3150049", 0, aboutThreeMiB},
    };

    ProxyObjects& objects = ProxyObjects::instance();
    const StreamingProxy proxy(objects.profile(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 bytes, %2 %3").arg(c.size).arg(c.method, c.range ? c.range : "no range").toStdString());
        const CryptObject& object = objects.ofSize(c.size);
        HeaderList headers;
        if (c.range)
            headers.emplaceBack("range", c.range);

        const QByteArray stored = object.stored;
        LoopbackServer standIn([&stored](const LoopbackServer::Request& request) { return rangeReply(stored, request); });
        const QList<QByteArray> targets = {proxyTarget(objects.presignedUrl(object.key), object.nonce()),
                                           proxyTarget(standInUrl(standIn, object.key), object.nonce())};
        for (const QByteArray& target : targets) {
            const PlayerReply reply = fetch(proxy.port(), target, headers, c.method);
            EXPECT_TRUE(reply.complete);
            EXPECT_EQ(reply.status, c.status);
            EXPECT_EQ(reply.header("content-length"), QByteArray::number(c.status == 416 ? 0 : c.length));
            EXPECT_EQ(reply.header("content-range"), c.contentRange ? std::optional(QByteArray(c.contentRange)) : std::nullopt);
            const bool hasBody = c.status != 416 && QByteArray(c.method) == "GET";
            EXPECT_TRUE(reply.body == (hasBody ? object.plain.mid(c.first, c.length) : QByteArray()))
                << reply.body.size() << " bytes";
        }
        ASSERT_EQ(standIn.requests().size(), 1);
        const LoopbackServer::Request upstream = standIn.requests().first();
        EXPECT_EQ(upstream.method, "GET");
        EXPECT_EQ(upstream.headers.contains("range"), c.upstreamRange != nullptr);
        if (c.upstreamRange) {
            EXPECT_EQ(upstream.headers.value("range"), QByteArray(c.upstreamRange));
        }
        EXPECT_EQ(upstream.headers.value("via"), "1.1 tessary");
    }
}

TEST(StreamingProxy, TheUpstreamRequestCarriesThePlayersFieldsButNotThoseOfItsConnection)
{
    ProxyObjects& objects = ProxyObjects::instance();
    const CryptObject& object = objects.ofSize(1);
    const StreamingProxy proxy(objects.profile(), 0);
    const QByteArray stored = object.stored;
    LoopbackServer standIn([&stored](const LoopbackServer::Request& request) { return rangeReply(stored, request); });

    const PlayerReply reply = fetch(proxy.port(), proxyTarget(standInUrl(standIn, object.key), object.nonce()),
                                    {{"User-Agent", "mpv 0.35"},
                                     {"Accept", "*/*"},
                                     {"Icy-MetaData", "1"},
                                     {"Via", "1.0 player-cache"},
                                     {"Accept-Encoding", "gzip"},
                                     {"Connection", "keep-alive, X-Hop"},
                                     {"X-Hop", "dropped"},
                                     {"Keep-Alive", "timeout=5"},
                                     {"TE", "trailers"},
                                     {"Range", "bytes=0-"}});
    EXPECT_EQ(reply.body, object.plain);

    ASSERT_EQ(standIn.requests().size(), 1);
    const QMap<QByteArray, QByteArray> sent = standIn.requests().first().headers;
    EXPECT_EQ(sent.value("user-agent"), "mpv 0.35");
    EXPECT_EQ(sent.value("accept"), "*/*");
    EXPECT_EQ(sent.value("icy-metadata"), "1");
    EXPECT_EQ(sent.value("via"), "1.0 player-cache, 1.1 tessary");
    EXPECT_EQ(sent.value("accept-encoding"), "identity");
    EXPECT_EQ(sent.value("host"), QStringLiteral("127.0.0.1:%1").arg(standIn.port()).toUtf8());
    EXPECT_FALSE(sent.contains("range")); // from the start to the end: the whole object
    for (const char* hopByHop : {"x-hop", "keep-alive", "te"})
        EXPECT_FALSE(sent.contains(hopByHop)) << hopByHop;
}

TEST(StreamingProxy, ThePresignedAddressIsDecodedExactlyOnce)
{
    // Keys whose presigned address holds escapes a second decoding would change: "%2B" into a
    // "+" (a space to some servers), "%28" into "(", "%2541" into "%41" and then "A", which is
    // another object here.
    ProxyObjects& objects = ProxyObjects::instance();
    objects.named(QStringLiteral("clipA"), "the wrong object", downloadPassword());
    const StreamingProxy proxy(objects.profile(), 0);
    for (const QString& name : {QStringLiteral("clip+1"), QStringLiteral("clip(2)"), QStringLiteral("clip%41"),
                               QStringLiteral("clip two words"), QStringLiteral("clip%2B+%20 (x)")}) {
        const CryptObject& object = objects.named(name, patternBytes(70000, quint32(qHash(name))), downloadPassword());
        const PlayerReply reply = fetch(proxy.port(), proxyTarget(objects.presignedUrl(object.key), object.nonce()));
        EXPECT_EQ(reply.status, 200) << name.toStdString();
        EXPECT_TRUE(reply.body == object.plain) << name.toStdString();
    }
}

} // namespace
