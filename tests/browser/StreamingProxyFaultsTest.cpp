// What the streaming proxy refuses, and how it fails: bad requests never reach the storage
// service; replies a real server rarely gives come from the loopback stand-in.
#include "browser/proxy/StreamingProxy.h"
#include "core/RouteTable.h"

#include "ProxyFixtures.h"
#include "ProxyPlayer.h"
#include "support/Async.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"

#include <QUrl>
#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;

namespace {

// The proxy over a stand-in that serves one object's stored bytes, as the test's reply wants them.
class StreamingProxyFaults : public ::testing::Test {
protected:
    using Reply = std::function<LoopbackServer::Response(const LoopbackServer::Request&)>;

    // Port 0 lets the system pick a free port, which tests read back with port(). The 200000 bytes
    // take four blocks, three full ones and one of 3392 bytes, so the stored form is 200000 + 32 +
    // 4 * 16 = 200096 bytes long.
    StreamingProxyFaults() : object_(ProxyObjects::instance().ofSize(200000)), proxy_(ProxyObjects::instance().profile(), 0) {}

    void serve(Reply reply) { standIn_ = std::make_unique<LoopbackServer>(std::move(reply)); }
    void serveObject(const QByteArray& stored)
    {
        // The bytes are captured by value because the handler lives on after the caller's variable
        // is gone.
        serve([stored](const LoopbackServer::Request& request) { return rangeReply(stored, request); });
    }
    QByteArray target() const { return proxyTarget(standInUrl(*standIn_, object_.key), object_.nonce()); }

    const CryptObject& object_;
    StreamingProxy proxy_;
    std::unique_ptr<LoopbackServer> standIn_;
};

TEST_F(StreamingProxyFaults, BadRequestsAreRefusedWithoutAnyUpstreamRequest)
{
    serveObject(object_.stored);
    const QByteArray served = '/' + streamingProxyToken().toLatin1();
    const QByteArray url = QUrl::toPercentEncoding(QString::fromUtf8(standInUrl(*standIn_, object_.key)));
    const QByteArray nonce = bytesToBase64Url(object_.nonce()).toLatin1();
    // One byte short of the 24-byte nonce, and still valid Base64url, so only a check of the
    // length can catch it.
    const QByteArray shortNonce = bytesToBase64Url(object_.nonce().left(23)).toLatin1();
    QByteArray otherToken = served;
    // Changes one character and keeps the length, so the token differs whatever it was. Index 0 is
    // the slash, so index 5 lies within the token.
    otherToken[5] = otherToken[5] == 'a' ? 'b' : 'a';

    struct Case {
        QByteArray method;
        QByteArray target;
        QByteArray range; // empty: none
        int status;
    };
    // A wrong path gives 404, even if it is only a slash after the token. Missing, short or
    // repeated parameters, an address that is not HTTP and a range the proxy does not take give
    // 500. That includes "bytes=-5", which HTTP itself allows. Other methods on a good address
    // give 405.
    const QList<Case> cases = {
        {"GET", otherToken + "?apiurl=" + url + "&nonce=" + nonce, {}, 404},
        {"GET", "/?apiurl=" + url + "&nonce=" + nonce, {}, 404},
        {"GET", served + "/?apiurl=" + url + "&nonce=" + nonce, {}, 404},
        {"GET", served + "?nonce=" + nonce, {}, 500},
        {"GET", served + "?apiurl=" + url, {}, 500},
        {"GET", served + "?apiurl=" + url + "&nonce=" + shortNonce, {}, 500},
        {"GET", served + "?apiurl=" + url + "&nonce=" + nonce + "&nonce=" + nonce, {}, 500},
        {"GET", served + "?apiurl=file%3A%2F%2F%2Fetc%2Fpasswd&nonce=" + nonce, {}, 500},
        {"GET", served + "?apiurl=" + url + "&nonce=" + nonce, "bytes=-5", 500},
        {"GET", served + "?apiurl=" + url + "&nonce=" + nonce, "bytes=5-3", 500},
        {"GET", served + "?apiurl=" + url + "&nonce=" + nonce, "bytes=0-1,4-5", 500},
        {"POST", served + "?apiurl=" + url + "&nonce=" + nonce, {}, 405},
        {"DELETE", served + "?apiurl=" + url + "&nonce=" + nonce, {}, 405},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method.toStdString() + " " + c.target.left(60).toStdString() + " " + c.range.toStdString());
        const PlayerReply reply = fetch(proxy_.port(), c.target, c.range.isEmpty() ? HeaderList() : HeaderList{{"range", c.range}}, c.method);
        EXPECT_EQ(reply.status, c.status);
        // A refusal has an explicit empty body, so the player does not wait for more.
        EXPECT_EQ(reply.header("content-length"), "0");
        if (c.status == 405) {
            EXPECT_EQ(reply.header("allow"), "GET, HEAD");
        }
    }
    // Checked after all cases and before the good request below, which does go upstream and would
    // spoil the count.
    EXPECT_TRUE(standIn_->requests().isEmpty());
    // The same address with the served path and a good nonce does reach it.
    EXPECT_EQ(fetch(proxy_.port(), served + "?apiurl=" + url + "&nonce=" + nonce).body, object_.plain);
}

TEST_F(StreamingProxyFaults, AnS3ErrorIsA500WithTheMissingFieldWarningAndNoAddressInTheLog)
{
    serve([](const LoopbackServer::Request&) {
        return LoopbackServer::xml(403, "<Error><Code>AccessDenied</Code><Message>Request has expired</Message></Error>");
    });
    LogCapture log;
    const PlayerReply reply = fetch(proxy_.port(), target(), {{"range", "bytes=0-1"}});
    EXPECT_EQ(reply.status, 500);
    EXPECT_TRUE(reply.complete);
    // The error reply has no content-range, and that is what the proxy reports; the range the
    // player asked for is kept in the line for diagnosis.
    EXPECT_TRUE(log.lines().contains("WARNING Missing content-range in the client response. Range: bytes=0-1"))
        << log.lines().join('\n').toStdString();
    for (const QString& line : log.lines()) {
        // Pieces of the presigned query, the object's path and the proxy's own parameters. Each
        // would give away part of an address that grants access to the file.
        for (const char* part : {"X-Amz", "/videos/", "apiurl", "nonce"})
            EXPECT_FALSE(line.contains(QLatin1String(part))) << line.toStdString();
    }
}

TEST_F(StreamingProxyFaults, OnlyA200Or206BodyIsDecryptedAndRedirectsAreNotFollowed)
{
    const QByteArray stored = object_.stored;
    serve([stored](const LoopbackServer::Request& request) {
        // The redirect's target would be answered with the real object. Following it would
        // therefore give a 200 and a second request, which the two checks below rule out.
        if (!request.target.startsWith("/moved"))
            return rangeReply(stored, request);
        LoopbackServer::Response moved;
        moved.status = 302;
        moved.reason = "Found";
        moved.headers = {{"Location", "/videos/size-200000.bin?X-Amz-Signature=1"}};
        return moved;
    });
    const QByteArray movedUrl = standIn_->baseUrl().toUtf8() + "/moved?X-Amz-Signature=1";
    const PlayerReply reply = fetch(proxy_.port(), proxyTarget(movedUrl, object_.nonce()));
    EXPECT_EQ(reply.status, 500);
    EXPECT_EQ(standIn_->requests().size(), 1);

    // Content-length and content-range present, and yet not a success: no body is decrypted.
    serve([stored](const LoopbackServer::Request& request) {
        LoopbackServer::Response odd = rangeReply(stored, request);
        // The headers and the body stay those of a good reply, so the status is the one thing left
        // to refuse it for.
        odd.status = 203;
        return odd;
    });
    EXPECT_EQ(fetch(proxy_.port(), target()).status, 500);
}

TEST_F(StreamingProxyFaults, AnUnsatisfiableRangeNamesThePlaintextSizeOnlyWhenTheStorageServiceNamedTheObjects)
{
    serve([](const LoopbackServer::Request&) {
        LoopbackServer::Response refused = LoopbackServer::xml(416, "<Error><Code>InvalidRange</Code></Error>");
        // The size of the stored object. Less the 32-byte header and 16 bytes for each of four
        // blocks it is 200000, the number the player must be told.
        refused.headers.emplaceBack("Content-Range", "bytes */200096");
        return refused;
    });
    const PlayerReply named = fetch(proxy_.port(), target(), {{"range", "bytes=300000-"}});
    EXPECT_EQ(named.status, 416);
    EXPECT_EQ(named.header("content-range"), "bytes */200000");
    EXPECT_EQ(named.header("content-length"), "0");

    // The same refusal without the size: the proxy has nothing to convert and must leave the
    // header out instead of guessing.
    serve([](const LoopbackServer::Request&) { return LoopbackServer::xml(416, "<Error><Code>InvalidRange</Code></Error>"); });
    const PlayerReply unnamed = fetch(proxy_.port(), target(), {{"range", "bytes=300000-"}});
    EXPECT_EQ(unnamed.status, 416);
    EXPECT_FALSE(unnamed.header("content-range"));
}

TEST_F(StreamingProxyFaults, GzipMetadataOverRawCiphertextIsDroppedWithAWarningAndTheBodyDecrypted)
{
    const QByteArray stored = object_.stored;
    serve([stored](const LoopbackServer::Request& request) {
        LoopbackServer::Response reply = rangeReply(stored, request);
        // The body stays raw ciphertext, so the header is untrue. Unpacking by it would fail, and
        // passing it on would make the player try.
        reply.headers.emplaceBack("Content-Encoding", "gzip");
        reply.headers.emplaceBack("Warning", "199 - \"stored\"");
        return reply;
    });
    // Byte 70000 lies 4464 bytes into block 1. That block has to be opened whole before its first
    // wanted byte can be sent.
    const PlayerReply reply = fetch(proxy_.port(), target(), {{"range", "bytes=70000-"}});
    EXPECT_EQ(reply.status, 206);
    // With the length gone, closing the connection is what marks the end of the body.
    EXPECT_FALSE(reply.header("content-length"));
    EXPECT_FALSE(reply.header("content-encoding"));
    EXPECT_EQ(reply.header("connection"), "close");
    // The proxy's warning is appended to the stored one and does not replace it.
    EXPECT_EQ(reply.header("warning"), "199 - \"stored\", 214 tessary \"GZIP decoded\"");
    EXPECT_EQ(reply.header("content-range"), "bytes 70000-199999/200000");
    EXPECT_TRUE(reply.complete);
    EXPECT_TRUE(reply.body == object_.plain.mid(70000)) << reply.body.size() << " bytes";
    EXPECT_EQ(standIn_->requests().first().headers.value("accept-encoding"), "identity");
}

TEST_F(StreamingProxyFaults, ABlockThatFailsAuthenticationBreaksTheAnswerOffBeforeItsPlaintext)
{
    QByteArray tampered = object_.stored;
    // The header takes 32 bytes and block 0 takes 65536 + 16 = 65552, so this is byte 100 of block
    // 1. Block 0 before it stays intact.
    tampered[32 + 65552 + 100] = char(tampered[32 + 65552 + 100] ^ 0x01); // inside block 1
    serveObject(tampered);
    LogCapture log;
    const PlayerReply reply = fetch(proxy_.port(), target());
    // The status and the full length go out before block 1 is read, so the failure can only show
    // as a body that ends early.
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("content-length"), "200000");
    EXPECT_FALSE(reply.complete);
    // At most block 0 may arrive. Whatever does arrive must be genuine plaintext, which the next
    // check confirms.
    EXPECT_LE(reply.body.size(), 65536);
    EXPECT_TRUE(object_.plain.startsWith(reply.body));
    EXPECT_EQ(log.lines().size(), 1) << log.lines().join('\n').toStdString();
}

TEST_F(StreamingProxyFaults, AReadFromTheStartDropsTheStoredHeaderAndOpensTheBlocksWithTheAddressNonce)
{
    // The stored header comes along with a read from the start, but the nonce is the address's,
    // as for a read from any other block: damage to the magic changes nothing, while a damaged
    // nonce the address was built from (as the preview reads it from the header) fails block 0.
    QByteArray badMagic = object_.stored;
    badMagic[0] = char(badMagic[0] ^ 0x01);
    QByteArray badNonce = object_.stored;
    // The nonce takes bytes 8 to 31 of the header, so this damages its byte 12.
    badNonce[20] = char(badNonce[20] ^ 0x01);
    struct Case {
        const char* name;
        QByteArray stored;
        // 20 bytes end inside the 32-byte header, before any block has begun.
        std::optional<qsizetype> dropAfterBytes;
        bool complete;
        const char* logged; // nullptr: nothing
    };
    const Case cases[] = {
        {"damaged magic", badMagic, std::nullopt, true, nullptr},
        {"damaged nonce", badNonce, std::nullopt, false, "Encrypted block 0 failed authentication"},
        {"reply ending inside the header", object_.stored, 20, false, "reply ended early"},
    };
    for (const Case& c : cases) {
        // All three ranges begin in block 0, also the one from byte 100, so each needs the object
        // from its start. The second value is where the expected plaintext begins.
        for (const auto& [range, first] : {std::pair<const char*, qint64>{nullptr, 0}, {"bytes=0-", 0}, {"bytes=100-", 100}}) {
            SCOPED_TRACE(std::string(c.name) + ", " + (range ? range : "no range"));
            const QByteArray stored = c.stored;
            const std::optional<qsizetype> drop = c.dropAfterBytes;
            serve([stored, drop](const LoopbackServer::Request& request) {
                LoopbackServer::Response reply = rangeReply(stored, request);
                reply.dropAfterBytes = drop;
                return reply;
            });
            LogCapture log;
            // The nonce is cut from the bytes being served, so a damaged header gives a matching,
            // equally damaged address.
            const PlayerReply reply = fetch(proxy_.port(), proxyTarget(standInUrl(*standIn_, object_.key), stored.mid(8, 24)),
                                            range ? HeaderList{{"range", range}} : HeaderList());
            EXPECT_EQ(reply.status, range ? 206 : 200);
            EXPECT_EQ(reply.complete, c.complete);
            // When block 0 can't be opened not a single byte may go out, so the incomplete cases
            // expect an empty body.
            EXPECT_TRUE(reply.body == (c.complete ? object_.plain.mid(first) : QByteArray()))
                << reply.body.size() << " bytes";
            // The whole object is wanted, so it is requested without a range, also when the player
            // sent one.
            EXPECT_FALSE(standIn_->requests().first().headers.contains("range"));
            EXPECT_EQ(log.lines().size(), c.logged ? 1 : 0) << log.lines().join('\n').toStdString();
            if (c.logged && !log.lines().isEmpty()) {
                EXPECT_TRUE(log.lines().first().contains(QLatin1String(c.logged))) << log.lines().first().toStdString();
            }
        }
    }
}

TEST_F(StreamingProxyFaults, AnUpstreamConnectionThatBreaksBreaksTheAnswerOff)
{
    const QByteArray stored = object_.stored;
    serve([stored](const LoopbackServer::Request& request) {
        LoopbackServer::Response reply = rangeReply(stored, request);
        // Past the header, 99968 bytes arrive: block 0 whole with its 65552, and 34416 of block 1,
        // which is too little to authenticate it.
        reply.dropAfterBytes = 100000;
        return reply;
    });
    const PlayerReply reply = fetch(proxy_.port(), target(), {{"range", "bytes=10-"}});
    EXPECT_EQ(reply.status, 206);
    EXPECT_FALSE(reply.complete);
    // 199990 is the full length from byte 10 on, so anything less shows the break.
    EXPECT_LT(reply.body.size(), 199990);
    EXPECT_TRUE(object_.plain.mid(10).startsWith(reply.body));
}

TEST_F(StreamingProxyFaults, APlayerThatGoesAwayMidBodyEndsTheUpstreamRequest)
{
    const CryptObject& large = ProxyObjects::instance().ofSize(3 * 1024 * 1024 + 4321);
    const QByteArray stored = large.stored;
    serve([stored](const LoopbackServer::Request& request) {
        LoopbackServer::Response reply = rangeReply(stored, request);
        reply.holdAfterBytes = 300000; // the rest never comes while the test runs
        return reply;
    });
    ProxyPlayer player(proxy_.port());
    player.send("GET", proxyTarget(standInUrl(*standIn_, large.key), large.nonce()));
    // One decrypted block shows that the answer is under way. The connection must still be open
    // here, or its closing later would prove nothing about the player.
    EXPECT_GE(player.waitForBody(65536).body.size(), 65536);
    EXPECT_EQ(standIn_->closedConnections(), 0);
    player.close();
    waitUntil([&] { return standIn_->closedConnections() == 1; });
}

TEST_F(StreamingProxyFaults, APlayerThatGoesAwayBeforeTheStorageServiceAnswersEndsTheUpstreamRequest)
{
    serve([](const LoopbackServer::Request&) {
        LoopbackServer::Response late;
        // A minute's delay, so that the connection does not close because the reply was finished.
        late.delayMs = 60000;
        return late;
    });
    ProxyPlayer player(proxy_.port());
    player.send("GET", target());
    // The request has to have arrived before the player leaves; otherwise there might be no
    // upstream connection to end.
    waitUntil([&] { return standIn_->requests().size() == 1; });
    player.close();
    waitUntil([&] { return standIn_->closedConnections() == 1; });
}

} // namespace
