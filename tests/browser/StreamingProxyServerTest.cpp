// The streaming proxy as a server: where it listens, how it reads request heads and frames its
// answers, and what a restart keeps (the token, answers under way) and changes (the key).
#include "browser/proxy/ProxyConnection.h"
#include "browser/proxy/StreamingProxy.h"
#include "browser/proxy/StreamingProxyErrors.h"
#include "core/InAppLogger.h"
#include "crypto/CryptoErrors.h"
#include "crypto/RcloneEncryptor.h"
#include "platform/BoxStore.h"
#include "platform/Logger.h"

#include "ProxyFixtures.h"
#include "ProxyPlayer.h"
#include "support/Async.h"
#include "support/DownloadPeers.h"
#include "support/LoopbackServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;
using namespace std::chrono_literals;

namespace {

const QString otherPassword = QStringLiteral("another crypt password, 32 bytes");

// Tries to bind ::1 on a port the system picks, so that machines without IPv6 skip those checks
// instead of failing. The probe closes on return and frees its port.
bool hasIpv6Loopback()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHostIPv6, 0);
}

TEST(StreamingProxyServer, ListensOnBothLoopbackAddressesOnlyAndFailsWhenEitherIsTaken)
{
    const StorageProfile profile = ProxyObjects::instance().profile();
    const CryptObject& object = ProxyObjects::instance().ofSize(1);
    const QByteArray target = proxyTarget(ProxyObjects::instance().presignedUrl(object.key), object.nonce());
    {
        // Port 0 lets the system choose, so the test cannot collide with a proxy already running;
        // the real port is read back with port().
        const StreamingProxy proxy(profile, 0);
        EXPECT_EQ(fetch(proxy.port(), target).body, object.plain);
        if (hasIpv6Loopback()) {
            ProxyPlayer overIpv6(proxy.port(), QHostAddress(QHostAddress::LocalHostIPv6));
            overIpv6.send("GET", target);
            EXPECT_EQ(overIpv6.waitForReply().body, object.plain);
        }
        int outsideAddresses = 0;
        for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
            // Loopback addresses are meant to answer, and link-local ones are left out of the
            // check.
            if (address.isLoopback() || address.isLinkLocal())
                continue;
            ++outsideAddresses;
            QTcpSocket outside;
            outside.connectToHost(address, proxy.port());
            EXPECT_FALSE(outside.waitForConnected(5000)) << address.toString().toStdString();
        }
        // With no outside address the loop proves nothing, so the output says so rather than
        // passing silently.
        if (outsideAddresses == 0)
            std::cout << "no address outside the loopback interface to try\n";
    }

    QList<QHostAddress> addresses = {QHostAddress(QHostAddress::LocalHost)};
    if (hasIpv6Loopback())
        addresses.append(QHostAddress(QHostAddress::LocalHostIPv6));
    // Only one of the two addresses is occupied on each pass. The constructor must still throw,
    // rather than serve on the other address alone.
    for (const QHostAddress& taken : addresses) {
        QTcpServer other;
        ASSERT_TRUE(other.listen(taken, 0));
        EXPECT_THROW(StreamingProxy(profile, other.serverPort()), StreamingProxyStartError) << taken.toString().toStdString();
    }

    StorageProfile plain = profile;
    // Without a derived key nothing could be decrypted, so construction fails at once. Port 0
    // rules out a listening failure as the cause.
    plain.rcloneDerivedKey = SharedSecret();
    EXPECT_THROW(StreamingProxy(plain, 0), MissingEncryptionKeyError);
}

TEST(StreamingProxyServer, RequestHeadsAreBoundedInSizeAndTime)
{
    const StreamingProxy proxy(ProxyObjects::instance().profile(), 0);

    ProxyPlayer oversized(proxy.port());
    // The five bytes of "GET /" push the data past the limit, and no line ever ends. The 431 must
    // therefore come from counting bytes as they arrive, not from a finished head.
    oversized.sendRaw("GET /" + QByteArray(proxyRequestHeadLimit, 'a'));
    EXPECT_EQ(oversized.waitForReply().status, 431);
    oversized.waitForClose();

    ProxyPlayer malformed(proxy.port());
    malformed.sendRaw("GET /\r\n\r\n");
    EXPECT_EQ(malformed.waitForReply().status, 400);
    malformed.waitForClose();

    // Shortened after the proxy was built, so the new timeout has to reach connections accepted by
    // an existing proxy.
    setProxyHeadTimeoutForTesting(200ms);
    ProxyPlayer silent(proxy.port());
    // The blank line that ends a head never comes, so only the timeout can close this connection.
    silent.sendRaw("GET / HTTP/1.1\r\nHost: local");
    silent.waitForClose();
    // The override is not tied to this proxy and would outlast it, so it is set to 0ms before
    // later tests run in the same process.
    setProxyHeadTimeoutForTesting(0ms);
}

TEST(StreamingProxyServer, AnswersFramedByTheirLengthLeaveTheConnectionForTheNextRequest)
{
    const CryptObject& object = ProxyObjects::instance().ofSize(70000);
    const QByteArray target = proxyTarget(ProxyObjects::instance().presignedUrl(object.key), object.nonce());
    const StreamingProxy proxy(ProxyObjects::instance().profile(), 0);

    ProxyPlayer player(proxy.port());
    // HEAD reports the length the GET would have, 70000 - 5 = 69995, but sends no body. Stray body
    // bytes would be read as the start of the next reply on this connection.
    player.send("HEAD", target, {{"range", "bytes=5-"}});
    EXPECT_EQ(player.waitForReply().header("content-length"), "69995");
    player.send("GET", target, {{"range", "bytes=5-9"}});
    EXPECT_EQ(player.waitForReply().body, object.plain.mid(5, 5));
    // An error answer is framed by its length too, so the same connection still carries the
    // request after it.
    player.send("GET", "/elsewhere");
    EXPECT_EQ(player.waitForReply().status, 404);
    player.send("GET", target, {{"connection", "close"}});
    const PlayerReply last = player.waitForReply();
    EXPECT_EQ(last.header("connection"), "close");
    EXPECT_EQ(last.body, object.plain);
    player.waitForClose();
}

TEST(StreamingProxyServer, APlayerThatStopsReadingStopsTheProxyReadingTheStorageService)
{
    // Zeros in rclone's format, twice what the buffers on the way may hold: the proxy's reply
    // buffer and unsent bytes, and the kernel's socket buffers, which grow up to their configured
    // maximum on the proxy's side of the storage connection and of the player's.
    const qint64 size = 2 * ((socketBufferCeiling() + mib - 1) / mib + 8) * mib;
    const StorageProfile profile = ProxyObjects::instance().profile();
    const QByteArray nonce(24, '\x07');
    RcloneEncryptor encryptor(profile.rcloneDerivedKey.bytes(), nonce, size);
    QByteArray stored;
    const QByteArray zeros(mib, '\0');
    for (qint64 pushed = 0; pushed < size; pushed += zeros.size())
        encryptor.push(zeros, stored);
    // The handler holds stored by reference to avoid copying many megabytes, so stored must be
    // declared before the server and outlive it.
    LoopbackServer standIn([&stored](const LoopbackServer::Request& request) { return rangeReply(stored, request); });
    const StreamingProxy proxy(profile, 0);

    ProxyPlayer player(proxy.port());
    player.send("GET", proxyTarget(standInUrl(standIn, QStringLiteral("paused.bin")), nonce));
    // The player reads nothing: the stand-in's sending comes to rest well before the end.
    QElapsedTimer quiet;
    // No real count equals -1, so the first poll always starts the timer before its elapsed time
    // is read.
    qint64 sent = -1;
    // Ends once everything was sent, which the check below then fails, or once the count has stood
    // still for more than 500 ms.
    waitUntil([&] {
        if (standIn.bytesSent() != sent) {
            sent = standIn.bytesSent();
            quiet.start();
        }
        return sent == stored.size() || quiet.elapsed() > 500;
    });
    EXPECT_LT(sent, stored.size() / 2);

    // Reading now resumes. A complete reply shows that the transfer was paused, not dropped.
    const PlayerReply reply = player.waitForReply();
    EXPECT_TRUE(reply.complete);
    EXPECT_EQ(reply.body.size(), size);
    // As many zeros as bytes means every byte is right, without building a second large buffer to
    // compare.
    EXPECT_EQ(reply.body.count('\0'), size);
}

TEST(StreamingProxyServer, ARestartServesWithTheNewKeyAndTheSameTokenWhileAnAnswerUnderWayFinishes)
{
    ProxyObjects& objects = ProxyObjects::instance();
    const CryptObject& first = objects.ofSize(3 * 1024 * 1024 + 4321);
    const CryptObject& second = objects.named(QStringLiteral("other-key"), patternBytes(100000, 5), otherPassword);
    const QByteArray stored = first.stored;
    LoopbackServer standIn([stored](const LoopbackServer::Request& request) {
        LoopbackServer::Response reply = rangeReply(stored, request);
        reply.holdAfterBytes = 200000;
        return reply;
    });

    const quint16 port = startStreamingProxy(objects.profile(), 0).port();
    const QString token = streamingProxyToken();
    ProxyPlayer streaming(port);
    streaming.send("GET", proxyTarget(standInUrl(standIn, first.key), first.nonce()));
    // One full plaintext block has been decrypted with the first key before the restart, so the
    // answer is truly under way.
    EXPECT_GE(streaming.waitForBody(65536).body.size(), 65536);

    // Asking for the port in use must succeed: the old server gives up its listening sockets while
    // its open answer continues.
    EXPECT_EQ(startStreamingProxy(objects.profileFor(otherPassword), port).port(), port);
    EXPECT_EQ(streamingProxyToken(), token);
    // Released only after the restart, so the rest of the body is decrypted with the old key while
    // the new server is already running.
    standIn.releaseHeldBodies();
    const PlayerReply finished = streaming.waitForReply();
    EXPECT_TRUE(finished.complete);
    // Compared inside EXPECT_TRUE so that a failure prints the size and not three megabytes of
    // data.
    EXPECT_TRUE(finished.body == first.plain) << finished.body.size() << " bytes";

    // The same address form reaches the new server, which reads with the new key only.
    EXPECT_TRUE(fetch(port, proxyTarget(objects.presignedUrl(second.key), second.nonce())).body == second.plain);
    const PlayerReply oldKey = fetch(port, proxyTarget(objects.presignedUrl(first.key), first.nonce()));
    // The status goes out before the first block is decrypted, so a wrong key cannot change it.
    // The failure shows as a reply cut short, with no undecryptable byte passed on.
    EXPECT_EQ(oldKey.status, 200);
    EXPECT_FALSE(oldKey.complete);
    EXPECT_TRUE(oldKey.body.isEmpty());
}

TEST(StreamingProxyServer, ALogRecordHoldingAProxyAddressIsStoredWithoutItsTokenOrQuery)
{
    QTemporaryDir boxes;
    ASSERT_TRUE(boxes.isValid());
    BoxStore::instance().init(boxes.path());
    // The box store is shared by the whole process, so another test may have registered the
    // adapter already.
    if (!BoxStore::instance().isAdapterRegistered(InAppLoggerMessage::typeId))
        BoxStore::instance().registerAdapter<InAppLoggerMessage>(InAppLoggerMessage::typeId,
                                                                 std::make_unique<InAppLoggerMessageAdapter>());
    BoxStore::instance().openBox(inAppLoggerBoxName);
    InAppLogger logger;
    initLogging(logger);

    const CryptObject& object = ProxyObjects::instance().ofSize(1);
    // No proxy is started here: the address is built from the fixed port and the token alone.
    const QString address = streamingProxyAddress(ProxyObjects::instance().presignedUrl(object.key), object.nonce());
    instanceLogger().warning(QStringLiteral("Playback of %1 failed").arg(address));
    // Logging stops before the records are read, and before the local logger it was given goes out
    // of scope.
    stopLogging();

    // Read while the box is still open; closeAll follows.
    const QList<InAppLoggerMessage> stored = logger.all();
    BoxStore::instance().closeAll();
    ASSERT_EQ(stored.size(), 1);
    // The path token opens the proxy to anyone on this machine: it is masked like the query.
    EXPECT_EQ(stored.first().message, QStringLiteral("Playback of http://localhost:11551/***?*** failed"));
}

// On the proxy's own port, which no other test may hold meanwhile (a ctest resource lock), and by
// the host name players are given.
TEST(StreamingProxyOnItsPort, ServesLocalhost11551AndSaysWhere)
{
    const CryptObject& object = ProxyObjects::instance().ofSize(65536);
    // Capture has to begin before the start, which prints the line. The exact comparison also
    // shows that nothing else is written.
    testing::internal::CaptureStdout();
    startStreamingProxy(ProxyObjects::instance().profile());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Proxying at http://localhost:11551\n");

    const QString address = streamingProxyAddress(ProxyObjects::instance().presignedUrl(object.key), object.nonce());
    ASSERT_TRUE(address.startsWith(QStringLiteral("http://localhost:11551/")));
    // The name may resolve to the IPv4 or the IPv6 loopback address, which is why the proxy needs
    // both.
    ProxyPlayer player(11551, QStringLiteral("localhost"));
    player.send("GET", proxyTarget(ProxyObjects::instance().presignedUrl(object.key), object.nonce()),
                {{"range", "bytes=65000-"}});
    const PlayerReply reply = player.waitForReply();
    // The range starts inside the only block and runs to its end: 65536 - 65000 = 536 bytes.
    EXPECT_EQ(reply.header("content-range"), "bytes 65000-65535/65536");
    EXPECT_TRUE(reply.body == object.plain.mid(65000));
}

} // namespace
