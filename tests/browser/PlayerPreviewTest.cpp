// The players' one layer, libmpv, playing a raw video clip the way the previews do: through the
// streaming proxy (an rclone-encrypted object) and straight from the storage service (a plain
// one), with a demuxer cache too small to hold the clip, so a seek must ask again. Pictures go
// nowhere (vo=null); the picture itself is checked on a display by the screen tests.
#include "browser/preview/MpvPlayer.h"
#include "browser/preview/PlayerPreviewState.h"
#include "browser/proxy/StreamingProxy.h"
#include "transfers/DownloadRequest.h"

#include "ProxyFixtures.h"
#include "support/Async.h"
#include "support/BrowserLocations.h"
#include "support/BrowserStateFixture.h"
#include "support/DownloadPeers.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/TestPeers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;

namespace {

constexpr int clipWidth = 640;
constexpr int clipHeight = 480;
constexpr int clipFrames = 25; // one second at 25 frames a second

// A YUV4MPEG2 clip (raw 4:2:0 frames, about 11 MiB) whose frames differ, so every one decodes
// to a picture of its own.
QByteArray rawClip()
{
    QByteArray clip = QByteArrayLiteral("YUV4MPEG2 W640 H480 F25:1 Ip A1:1 C420jpeg\n");
    const qsizetype luma = clipWidth * clipHeight;
    for (int frame = 0; frame < clipFrames; ++frame) {
        clip += "FRAME\n";
        QByteArray picture(luma + luma / 2, '\x80');
        for (qsizetype i = 0; i < luma; ++i)
            picture[i] = char((i % clipWidth + frame * 8) & 0xff);
        clip += picture;
    }
    return clip;
}

const QByteArray& clip()
{
    static const QByteArray bytes = rawClip();
    return bytes;
}

MpvPlayer::Options testPlayerOptions()
{
    return {{QStringLiteral("vo"), QStringLiteral("null")},
            {QStringLiteral("ao"), QStringLiteral("null")},
            {QStringLiteral("demuxer-max-bytes"), QStringLiteral("1MiB")},
            {QStringLiteral("demuxer-max-back-bytes"), QStringLiteral("0")},
            {QStringLiteral("stream-lavf-o"), QStringLiteral("reconnect=0")}};
}

// Plays the address to its end, seeking to the middle once playback has started. Returns the
// failure, if any.
QString playWithSeek(const QString& address, const std::function<void()>& atSeek)
{
    MpvPlayer player(testPlayerOptions());
    QString failure;
    QObject::connect(&player, &MpvPlayer::failed, [&failure](const QString& error) { failure = error; });
    player.load(address);
    waitUntil([&] { return !failure.isEmpty() || (player.duration() > 0 && player.position() > 0); });
    if (!failure.isEmpty())
        return failure;
    EXPECT_NEAR(player.duration(), 1.0, 0.05);
    atSeek();
    player.seek(0.5);
    waitUntil([&] { return !failure.isEmpty() || player.ended(); }, std::chrono::seconds(60));
    EXPECT_NEAR(player.position(), 1.0, 0.1);
    return failure;
}

TEST(PlayerPreview, PlaysAnEncryptedClipThroughTheProxyAndSeeksWithANewRangedRequest)
{
    ProxyObjects& objects = ProxyObjects::instance();
    const CryptObject& object = objects.named(QStringLiteral("clip.y4m"), clip(), downloadPassword());
    const QByteArray stored = object.stored;
    LoopbackServer storage([&stored](const LoopbackServer::Request& request) { return rangeReply(stored, request); });
    const StreamingProxy proxy(objects.profile(), 0);

    qsizetype requestsBeforeSeek = 0;
    const QString failure = playWithSeek(streamingProxyAddress(standInUrl(storage, object.key), object.nonce(), proxy.port()),
                                         [&] { requestsBeforeSeek = storage.requests().size(); });
    EXPECT_EQ(failure, QString());
    const QList<LoopbackServer::Request> requests = storage.requests();
    ASSERT_GT(requests.size(), requestsBeforeSeek);
    // The seek's request starts near the middle of the ciphertext, not at its start.
    const QByteArray range = requests.at(requestsBeforeSeek).headers.value("range");
    ASSERT_TRUE(range.startsWith("bytes=")) << range.constData();
    const qint64 start = range.mid(6, range.indexOf('-') - 6).toLongLong();
    EXPECT_GT(start, stored.size() / 4);
    EXPECT_LT(start, stored.size() * 3 / 4);
}

TEST(PlayerPreview, PlaysAPlainClipFromItsPresignedAddress)
{
    ProxyObjects& objects = ProxyObjects::instance();
    const S3Peer peer = S3Peer::get();
    const QString bucket = objects.profile().bucketName;
    putObjectWithHeaders(peer, bucket, QStringLiteral("plain-clip.y4m"), clip());
    EXPECT_EQ(playWithSeek(QString::fromUtf8(objects.presignedUrl(QStringLiteral("plain-clip.y4m"))), [] {}), QString());
}

// After the end (the player keeps the last frame), a seek goes to the point asked for, not back
// to the start: plain from its presigned address and encrypted through the proxy.
TEST(PlayerPreview, ASeekAfterTheEndGoesToThePointAskedFor)
{
    ProxyObjects& objects = ProxyObjects::instance();
    const S3Peer peer = S3Peer::get();
    putObjectWithHeaders(peer, objects.profile().bucketName, QStringLiteral("end-clip.y4m"), clip());
    const CryptObject& object = objects.named(QStringLiteral("end-clip-crypt.y4m"), clip(), downloadPassword());
    const QByteArray stored = object.stored;
    LoopbackServer storage([&stored](const LoopbackServer::Request& request) { return rangeReply(stored, request); });
    const StreamingProxy proxy(objects.profile(), 0);
    const QList<std::pair<const char*, QString>> sources{
        {"plain", QString::fromUtf8(objects.presignedUrl(QStringLiteral("end-clip.y4m")))},
        {"encrypted", streamingProxyAddress(standInUrl(storage, object.key), object.nonce(), proxy.port())}};
    for (const auto& [name, address] : sources) {
        SCOPED_TRACE(name);
        MpvPlayer player(testPlayerOptions());
        QString failure;
        QObject::connect(&player, &MpvPlayer::failed, [&failure](const QString& error) { failure = error; });
        player.load(address);
        waitUntil([&] { return !failure.isEmpty() || player.ended(); }, std::chrono::seconds(60));
        ASSERT_EQ(failure, QString());
        // At the end the player pauses on the last frame, so where the seek lands it stays.
        player.seek(0.6);
        waitUntil([&] { return !failure.isEmpty() || (!player.ended() && std::abs(player.position() - 1.0) > 0.05); },
                  std::chrono::seconds(30));
        EXPECT_EQ(failure, QString());
        EXPECT_NEAR(player.position(), 0.6, 0.1);
    }
}

// A clip whose first block fails authentication: the proxy breaks its answer off and the view
// shows the phone player's failure message with mpv's error, no address in it.
TEST(PlayerPreview, AFirstBlockThatFailsAuthenticationShowsTheFailureView)
{
    ProxyObjects& objects = ProxyObjects::instance();
    const CryptObject& object = objects.named(QStringLiteral("clip.y4m"), clip(), downloadPassword());
    QByteArray tampered = object.stored;
    tampered[100] = char(tampered[100] ^ 0x01);
    LoopbackServer storage([&tampered](const LoopbackServer::Request& request) { return rangeReply(tampered, request); });
    const StreamingProxy proxy(objects.profile(), 0);

    BrowserStateFixture browser;
    browser.env.session.setActiveProfile(objects.profile());
    Location root;
    initRootLocation(root);
    browser.openLocation(root);
    PlayerPreviewState::setPlayerOptionsForTesting(testPlayerOptions());
    RemoteEntry entry = BrowserStateFixture::file(object.key, QStringLiteral("video"), object.plain.size());
    const QString address = streamingProxyAddress(standInUrl(storage, object.key), object.nonce(), proxy.port());
    entry.streamUrl = address;

    PlayerPreviewState state;
    state.setServices(&browser.services);
    state.setEntry(entry);
    state.setKindName(QStringLiteral("desktop"));
    state.start();
    waitUntil([&] { return state.failed(); }, std::chrono::seconds(30));
    PlayerPreviewState::setPlayerOptionsForTesting({});

    // The report goes to the reporter of the services the view was given.
    EXPECT_EQ(browser.usageReports.features(), QStringList{QStringLiteral("vid_streaming")});
    EXPECT_EQ(state.sourceAddress(), address);
    EXPECT_TRUE(state.failureMessage().startsWith(PlayerPreviewState::mobileFailurePrefix));
    EXPECT_GT(state.failureMessage().size(), PlayerPreviewState::mobileFailurePrefix.size());
    EXPECT_FALSE(state.failureMessage().contains(QStringLiteral("apiurl")));
    EXPECT_FALSE(state.failureMessage().contains(QStringLiteral("localhost")));
}

// What the phone and web players play from, by location, and what their failures say. The
// player itself is not made here (the scene draws no video and no test options are set).
TEST(PlayerPreview, PhoneAndWebSourcesAndFailureTexts)
{
    BrowserStateFixture browser;
    browser.env.session.setActiveProfile(ProxyObjects::instance().profile());
    RemoteEntry video = BrowserStateFixture::file(QStringLiteral("clips/trip.mp4"), QStringLiteral("video"), 1000);
    video.streamUrl = QStringLiteral("http://localhost:11551/token?apiurl=x&nonce=y");
    browser.keepOffline({video});
    const QString offlineCopy = browser.offlineFiles.offlineFilePath(video, *browser.env.session.activeProfile());
    QDir().mkpath(QFileInfo(offlineCopy).absolutePath());
    QFile copy(offlineCopy);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.write(QByteArray(1000, 'v'));
    copy.close();
    browser.gallery.assetsByAlbum[QStringLiteral("all")] = {
        GalleryAsset{video.id, QStringLiteral("trip.mp4"), QStringLiteral("/home/me/Pictures/trip.mp4")}};
    const QString presigned = QString::fromUtf8(
        resolveDownloadUrl(video, false, *browser.env.session.activeProfile())).section(u'?', 0, 0);

    Location root, offline, albums;
    initRootLocation(root);
    initOfflineRootLocation(offline);
    initDeviceAlbumsLocation(albums, std::nullopt);
    struct Case {
        const char* kind;
        Location location;
        QString address; // a prefix of it for presigned addresses
        bool local;
        QString cacheKey;
        qint64 cacheLimit;
    };
    const Case cases[] = {
        {"mobile", root, video.streamUrl.value(), false, video.id, 209715200},
        {"mobile", offline, offlineCopy, true, {}, 0},
        {"mobile", albums, QStringLiteral("/home/me/Pictures/trip.mp4"), true, {}, 0},
        {"desktop", root, video.streamUrl.value(), false, {}, 0},
        {"web", root, presigned, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + (u' ' + c.address).toStdString());
        browser.openLocation(c.location);
        PlayerPreviewState state;
        state.setServices(&browser.services);
        state.setEntry(video);
        state.setKindName(QString::fromLatin1(c.kind));
        run(state.begin());
        EXPECT_TRUE(state.sourceAddress().startsWith(c.address)) << state.sourceAddress().toStdString();
        EXPECT_EQ(state.localSource(), c.local);
        EXPECT_EQ(state.cacheKey(), c.cacheKey);
        EXPECT_EQ(state.maxCacheSize(), c.cacheLimit);
        EXPECT_EQ(state.maxCacheFileSize(), c.cacheLimit);
        EXPECT_EQ(state.player(), nullptr);

        LogCapture log;
        state.onPlayerFailure(QStringLiteral("boom"));
        QCoreApplication::processEvents(); // the message is set after the current frame
        const bool web = QByteArray(c.kind) == "web";
        EXPECT_EQ(log.lines(), QStringList{(web ? QStringLiteral("WARNING Playback has failed: boom")
                                                : QStringLiteral("WARNING Player exception: boom"))});
        // On phones a file on the device keeps its player.
        const QString expected = c.local ? QString()
                                 : web   ? PlayerPreviewState::webFailurePrefix + QStringLiteral("boom")
                                         : PlayerPreviewState::mobileFailurePrefix + QStringLiteral("boom");
        EXPECT_EQ(state.failureMessage(), expected);
    }
}

} // namespace
