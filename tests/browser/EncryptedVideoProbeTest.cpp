#include "ProxyFixtures.h"
#include "ProxyPlayer.h"
#include "browser/listing/DriveState.h"
#include "browser/preview/EncryptedVideoProbe.h"
#include "browser/screens/OpenEntry.h"
#include "browser/preview/PreviewDispatch.h"
#include "browser/proxy/StreamingProxy.h"
#include "core/Feedback.h"
#include "core/Router.h"
#include "core/UsageFeature.h"
#include "crypto/RcloneChunkCipher.h"
#include "platform/Platform.h"
#include "support/Async.h"
#include "support/BrowserStateFixture.h"
#include "support/DownloadPeers.h"
#include "support/DriveMountFixture.h"
#include "support/LoopbackServer.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

// A tap on a video of an encrypted profile, over the real router and browser state: the entry is
// listed (and previewed before) with no stream address.
class EncryptedVideoOpen : public test::BrowserStateFixture {
public:
    EncryptedVideoOpen(const StorageProfile& profile, RemoteEntry video) : video_(std::move(video))
    {
        env.session.setActiveProfile(profile);
        test::run(router.navigate(Router::Operation::Go, QStringLiteral("/")));
        Location root;
        initRootLocation(root);
        openLocation(root);
        driveState.applyEntries({video_});
        preview.setEntry(video_);
    }

    void tap() { test::run(openEntry(EntryActionContext{parts, router, *driveState.location()}, video_)); }

    // The listed entry, the cached one and the preview state's, which must agree.
    std::optional<QString> streamUrl()
    {
        const RemoteEntry listed = driveState.entries().first();
        EXPECT_EQ(listed, entryCache.get(video_.id).value_or(listed));
        EXPECT_EQ(listed, preview.entry());
        return listed.streamUrl;
    }
    bool previewShown() const { return router.routeName() == QLatin1String("filePreview"); }
    bool dialogShowing() const { return Feedback::instance().progressShowing(); }

    Router router;
    test::FeedbackRecorder feedback;

private:
    RemoteEntry video_;
};

RemoteEntry video(const QString& key, std::optional<QString> fullUrl = std::nullopt)
{
    RemoteEntry entry = test::BrowserStateFixture::file(key, QStringLiteral("video"), 1000);
    entry.fullUrl = std::move(fullUrl);
    return entry;
}

StorageProfile encryptedProfile() { return test::ProxyObjects::instance().profile(); }

void settle()
{
    QElapsedTimer waited;
    waited.start();
    test::waitUntil([&] { return waited.elapsed() > 250; });
}

// An object in rclone's format on the S3 test server: the proxy starts, and only then the entry
// carries its address (the token path and exactly the two parameters, the object's own nonce),
// at which the proxy answers the plaintext.
TEST(EncryptedVideoOnProxyPort, anRcloneVideoStreamsThroughTheProxy)
{
    const test::CryptObject& object = test::ProxyObjects::instance().ofSize(200000);
    EncryptedVideoOpen open(encryptedProfile(), video(object.key));
    open.tap();

    EXPECT_TRUE(open.previewShown());
    EXPECT_FALSE(open.dialogShowing());
    const std::optional<QString> address = open.streamUrl();
    ASSERT_TRUE(address);
    const QString prefix = QStringLiteral("http://localhost:11551/") + streamingProxyToken() + QStringLiteral("?");
    ASSERT_TRUE(address->startsWith(prefix)) << address->toStdString();
    const QStringList parameters = address->mid(prefix.size()).split(u'&');
    ASSERT_EQ(parameters.size(), 2) << address->toStdString();
    EXPECT_EQ(parameters[1], QStringLiteral("nonce=") + toUrlSafeBase64(object.nonce()));
    ASSERT_TRUE(parameters[0].startsWith(QStringLiteral("apiurl=")));
    const QByteArray apiUrl = QByteArray::fromPercentEncoding(parameters[0].mid(7).toLatin1());
    EXPECT_TRUE(apiUrl.contains("/" + object.key.toUtf8() + "?")) << apiUrl.toStdString();
    EXPECT_TRUE(apiUrl.contains("X-Amz-Signature=")) << apiUrl.toStdString();

    const QByteArray target = address->mid(address->indexOf(u'/', 7)).toLatin1();
    test::ProxyPlayer player(streamingProxyPort, QStringLiteral("localhost"));
    player.send("GET", target);
    EXPECT_TRUE(player.waitForReply().body == object.plain);

    EXPECT_EQ(open.usageReports.features(), QStringList{usageFeatureName(UsageFeature::encVidStreaming)});
    settle();
    ASSERT_EQ(open.feedback.toasts().size(), 1);
    EXPECT_EQ(open.feedback.toasts().first().text, experimentalPlayoutMessage);
    EXPECT_EQ(open.feedback.toasts().first().durationMs, 1000);
}

// The proxy's port held by another process: the error toast, the failure logged, no preview and
// no entry with an address that would hand the presigned address to whatever holds the port.
TEST(EncryptedVideoOnProxyPort, aTakenPortIsAnErrorToastAndLeavesNoStreamAddress)
{
    const test::CryptObject& object = test::ProxyObjects::instance().ofSize(70000);
    // A proxy an earlier test left in the slot moves off the port.
    startStreamingProxy(encryptedProfile(), 0);
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, streamingProxyPort));

    EncryptedVideoOpen open(encryptedProfile(), video(object.key));
    open.tap();
    settle();

    EXPECT_FALSE(open.previewShown());
    EXPECT_FALSE(open.dialogShowing());
    EXPECT_FALSE(open.streamUrl());
    QStringList errors;
    for (const auto& toast : open.feedback.toasts())
        if (toast.error)
            errors.append(toast.text);
    EXPECT_EQ(errors, QStringList{proxyStartFailedMessage});
    EXPECT_TRUE(open.feedback.log(QStringLiteral("The streaming proxy cannot listen on 127.0.0.1:11551")));
}

// Objects that are not a whole rclone file, in an encrypted profile: a plain object opens the plain
// preview; a 20-byte object that starts with the magic only closes the dialog.
TEST(EncryptedVideoProbe, objectsOutsideTheFormat)
{
    const test::S3Peer peer = test::S3Peer::get();
    const QString bucket = peer.freshBucket();
    const QByteArray shortHeader = RcloneChunkCipher::fileMagic().toByteArray() + QByteArray(12, '\x07');
    test::putObjectWithHeaders(peer, bucket, QStringLiteral("plain.mp4"), test::patternBytes(100000), {});
    test::putObjectWithHeaders(peer, bucket, QStringLiteral("short.mp4"), shortHeader, {});
    const StorageProfile profile = test::downloadProfile(peer, bucket, true);

    EncryptedVideoOpen plain(profile, video(QStringLiteral("plain.mp4")));
    plain.tap();
    EXPECT_TRUE(plain.previewShown());
    EXPECT_FALSE(plain.streamUrl());
    EXPECT_TRUE(plain.usageReports.features().isEmpty());
    EXPECT_FALSE(plain.dialogShowing());

    EncryptedVideoOpen cut(profile, video(QStringLiteral("short.mp4")));
    cut.tap();
    settle();
    EXPECT_FALSE(cut.previewShown());
    EXPECT_FALSE(cut.streamUrl());
    EXPECT_FALSE(cut.dialogShowing());
    EXPECT_TRUE(cut.feedback.toasts().isEmpty());
    EXPECT_TRUE(cut.usageReports.features().isEmpty());
}

// Replies no S3 server gives, from a stand-in at the entry's ready address: a 403 opens the plain
// preview; a server that ignores the range and sends the whole object has its connection closed
// after the first bytes. The object is twice what may sit on the way (the kernel's socket
// buffers, the request's 4 MiB read-ahead and more than the 16 MiB a buffered reply may hold), so
// only a read that stops early leaves most of it unsent.
TEST(EncryptedVideoProbe, standInReplies)
{
    const qint64 size = 2 * (test::socketBufferCeiling() + 24 * test::mib);
    test::LoopbackServer standIn([size](const test::LoopbackServer::Request& request) {
        if (request.target.startsWith("/denied"))
            return test::LoopbackServer::xml(403, "<Error><Code>AccessDenied</Code></Error>");
        test::LoopbackServer::Response whole;
        whole.fillerBodyBytes = size;
        return whole;
    });
    const StorageProfile profile = encryptedProfile();

    EncryptedVideoOpen denied(profile, video(QStringLiteral("denied.mp4"), standIn.baseUrl() + QStringLiteral("/denied.mp4")));
    denied.tap();
    EXPECT_TRUE(denied.previewShown());
    EXPECT_FALSE(denied.streamUrl());

    const int closedBefore = standIn.closedConnections();
    EncryptedVideoOpen whole(profile, video(QStringLiteral("whole.mp4"), standIn.baseUrl() + QStringLiteral("/whole.mp4")));
    whole.tap();
    EXPECT_TRUE(whole.previewShown());
    test::waitUntil([&] { return standIn.closedConnections() > closedBefore; });
    EXPECT_LT(standIn.bytesSent(), size / 2);
    EXPECT_EQ(standIn.requests().last().headers.value("range"), "bytes=0-31");
    EXPECT_EQ(standIn.requests().last().headers.value("cache-control"), "no-cache");
}

// Posing as the web, where no proxy can run: an rclone file is reported and refused with the error
// toast, and nothing opens.
TEST(EncryptedVideoProbe, theWebSaysItCannotStream)
{
    const QByteArray header = RcloneChunkCipher::fileMagic().toByteArray() + QByteArray(24, '\x05');
    test::LoopbackServer standIn([header](const test::LoopbackServer::Request&) {
        return test::LoopbackServer::plain(206, "Partial Content", header);
    });
    Platform::overrideForTesting(PlatformKind::Web);
    EncryptedVideoOpen open(encryptedProfile(), video(QStringLiteral("clip.mp4"), standIn.baseUrl() + QStringLiteral("/clip.mp4")));
    open.tap();
    settle();
    Platform::resetOverride();

    EXPECT_FALSE(open.previewShown());
    EXPECT_FALSE(open.streamUrl());
    EXPECT_FALSE(open.dialogShowing());
    EXPECT_EQ(open.usageReports.features(), QStringList{usageFeatureName(UsageFeature::encVidStreaming)});
    ASSERT_EQ(open.feedback.toasts().size(), 1);
    EXPECT_EQ(open.feedback.toasts().first().text, encryptedVideoOnWebMessage);
    EXPECT_TRUE(open.feedback.toasts().first().error);
}

} // namespace
