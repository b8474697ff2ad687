// Video tiles of the grid: a still of the first frame made by libmpv, 128 wide, lands in the
// profile's preview cache as PNG, for a plain video read from its presigned address and for one
// rclone encrypted, read through the decrypting proxy. The video is a real Matroska file that
// libmpv encodes here from raw frames.
#include "browser/preview/PreviewCacheManager.h"
#include "browser/thumbnails/ThumbnailSource.h"

#include "ProxyFixtures.h"
#include "support/Async.h"
#include "support/BrowserLocations.h"
#include "support/BrowserStateFixture.h"
#include "support/DownloadPeers.h"
#include "support/TestPeers.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mpv/client.h>

using namespace tessary;
using namespace tessary::test;

namespace {

constexpr int clipWidth = 320;
constexpr int clipHeight = 240;

// Raw 4:2:0 frames: the first red, the others blue, so a still tells which frame it shows.
QByteArray rawClip()
{
    QByteArray clip = QByteArrayLiteral("YUV4MPEG2 W320 H240 F25:1 Ip A1:1 C420jpeg\n");
    const qsizetype luma = clipWidth * clipHeight;
    const struct {
        char y, u, v;
    } red{char(81), char(90), char(240)}, blue{char(41), char(240), char(110)};
    for (int frame = 0; frame < 5; ++frame) {
        const auto& colour = frame == 0 ? red : blue;
        clip += "FRAME\n";
        clip += QByteArray(luma, colour.y) + QByteArray(luma / 4, colour.u) + QByteArray(luma / 4, colour.v);
    }
    return clip;
}

// The raw clip encoded by libmpv into Matroska (MPEG-4 part 2 at a high bit rate).
QByteArray encodedClip()
{
    QTemporaryDir directory;
    const QString raw = directory.filePath(QStringLiteral("clip.y4m"));
    const QString encoded = directory.filePath(QStringLiteral("clip.mkv"));
    QFile rawFile(raw);
    if (!rawFile.open(QIODevice::WriteOnly) || rawFile.write(rawClip()) < 0)
        throw std::runtime_error("the raw clip could not be written");
    rawFile.close();
    mpv_handle* mpv = mpv_create();
    for (const auto& [name, value] : {std::pair{"config", "no"}, {"terminal", "no"}, {"of", "matroska"},
                                      {"ovc", "mpeg4"}, {"ovcopts", "b=4M"}, {"aid", "no"}}) {
        if (mpv_set_option_string(mpv, name, value) < 0)
            throw std::runtime_error(std::string("mpv refused ") + name);
    }
    mpv_set_option_string(mpv, "o", encoded.toUtf8().constData());
    if (mpv_initialize(mpv) < 0)
        throw std::runtime_error("mpv could not start");
    const QByteArray path = raw.toUtf8();
    const char* load[] = {"loadfile", path.constData(), nullptr};
    mpv_command(mpv, load);
    for (;;) {
        const mpv_event* event = mpv_wait_event(mpv, 30);
        if (event->event_id == MPV_EVENT_NONE || event->event_id == MPV_EVENT_END_FILE)
            break;
    }
    mpv_terminate_destroy(mpv); // finishes the file
    QFile encodedFile(encoded);
    if (!encodedFile.open(QIODevice::ReadOnly))
        throw std::runtime_error("mpv wrote no video");
    return encodedFile.readAll();
}

const QByteArray& clip()
{
    static const QByteArray bytes = encodedClip();
    return bytes;
}

class VideoThumbnail : public ::testing::Test {
protected:
    void SetUp() override
    {
        setPreviewCacheDirectory(cacheRoot.path());
        browser.env.session.setActiveProfile(objects.profile());
        Location root;
        initRootLocation(root);
        browser.openLocation(root);
    }
    void TearDown() override { setPreviewCacheDirectory(std::nullopt); }

    // The still a grid tile of the video shows, once it is there, as the cache holds it.
    QImage cachedStill(const QString& key, qint64 size)
    {
        RemoteEntry video = BrowserStateFixture::file(key, QStringLiteral("video"), size);
        video.fullUrl = QString::fromUtf8(objects.presignedUrl(key));
        browser.driveState.addEntry(video);
        ThumbnailSource view;
        view.setServices(&browser.services);
        view.setEntryId(key);
        waitUntil([&] { return view.kind() == "image"; }, std::chrono::seconds(60));
        const std::optional<QByteArray> cached = previewCacheManager(objects.profile())->fileBytes(key);
        if (!cached)
            return {};
        EXPECT_EQ(view.source().toString(), "data:image/png;base64," + QString::fromLatin1(cached->toBase64()));
        return QImage::fromData(*cached, "PNG");
    }

    ProxyObjects& objects = ProxyObjects::instance();
    QTemporaryDir cacheRoot;
    BrowserStateFixture browser;
};

} // namespace

TEST_F(VideoThumbnail, PlainAndEncryptedVideosGetA128WideStillOfTheFirstFrameInTheCache)
{
    putObjectWithHeaders(S3Peer::get(), objects.profile().bucketName, QStringLiteral("clips/plain.mkv"), clip());
    const CryptObject& encrypted = objects.named(QStringLiteral("clips/secret.mkv"), clip(), downloadPassword());
    const QList<std::pair<QString, qint64>> videos = {{QStringLiteral("clips/plain.mkv"), clip().size()},
                                                      {encrypted.key, encrypted.plain.size()}};
    for (const auto& [key, size] : videos) {
        SCOPED_TRACE(key.toStdString());
        const QImage still = cachedStill(key, size);
        ASSERT_FALSE(still.isNull());
        EXPECT_EQ(still.size(), QSize(128, 96));
        const QColor colour = still.pixelColor(64, 48);
        EXPECT_GT(colour.red(), 200);
        EXPECT_LT(colour.blue(), 60);
    }
}
