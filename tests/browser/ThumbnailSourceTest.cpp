/*
 * Checks what a thumbnail view decides to show for a listed entry and which picture then comes
 * out. A test opens a location, adds an entry to the drive state and gives a view its id; the view
 * works out kind, source and network from these and the active profile. Some sources are then run
 * through PreviewImageProvider, and the request count of a loopback server tells a cached picture
 * from a fetched one. Cache directory, platform and video service are overrides for the whole
 * process, so they are set before the view is made and undone in TearDown.
 */
#include "browser/preview/PreviewCacheManager.h"
#include "browser/preview/PreviewImageProvider.h"
#include "browser/thumbnails/ThumbnailSource.h"
#include "core/RouteTable.h"
#include "core/Router.h"
#include "platform/Platform.h"
#include "platform/VideoThumbnailService.h"
#include "support/Async.h"
#include "support/BrowserStateFixture.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"

#include <QBuffer>
#include <QImage>
#include <QQuickTextureFactory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;

namespace {

QByteArray pngOf(QColor colour)
{
    QImage image(4, 4, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels; one colour throughout lets a single sampled pixel
    // identify the picture.
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

LoopbackServer::Response pngReply(const QByteArray& body)
{
    LoopbackServer::Response response;
    response.headers = {{"Content-Type", "image/png"}};
    response.body = body;
    return response;
}

// Loads a source through the image provider and returns the colour of one pixel, or an invalid
// QColor when the load reports an error, which equals none of the expected colours.
QColor shownColour(const QUrl& source)
{
    PreviewImageProvider provider;
    std::unique_ptr<QQuickImageResponse> response(
        provider.requestImageResponse(source.toString().section(QLatin1Char('/'), 3), QSize()));
    bool finished = false;
    QObject::connect(response.get(), &QQuickImageResponse::finished, [&] { finished = true; });
    waitUntil([&] { return finished; });
    if (!response->errorString().isEmpty())
        return {};
    // The caller owns the factory that the response hands out. Pixel (1, 1) lies inside the 4 by 4
    // test pictures.
    std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
    return texture->image().pixelColor(1, 1);
}

// Turns an initialiser that fills its argument into a value, so a case table can hold plain
// function pointers.
Location locationOf(void (*init)(Location&))
{
    Location location;
    init(location);
    return location;
}

RemoteEntry fileAt(const QString& key, const QString& type, const QString& address)
{
    RemoteEntry entry = BrowserStateFixture::file(key, type, 4);
    entry.fullUrl = address;
    return entry;
}

class ThumbnailSourceTest : public ::testing::Test {
protected:
    // A new temporary directory for each test, so no picture cached by another one can answer.
    void SetUp() override { setPreviewCacheDirectory(cacheRoot.path()); }
    void TearDown() override
    {
        setPreviewCacheDirectory(std::nullopt);
        Platform::resetOverride();
        VideoThumbnailService::setInstanceForTesting(nullptr);
    }

    // A view of the entry, added to the listing shown.
    std::unique_ptr<ThumbnailSource> viewOf(const RemoteEntry& entry)
    {
        // The view receives only an id, so the entry has to be in the drive state before that id
        // is set. The view also keeps using the fixture's services and must not outlive it.
        browser.driveState.addEntry(entry);
        auto view = std::make_unique<ThumbnailSource>();
        view->setServices(&browser.services);
        view->setEntryId(entry.id);
        return view;
    }

    // Declared before browser and therefore destroyed after it, so the directory is still there
    // while the browser state shuts down.
    QTemporaryDir cacheRoot;
    BrowserStateFixture browser;
};

} // namespace

TEST_F(ThumbnailSourceTest, TheFirstMatchingRuleDecidesWhatShows)
{
    const QString address = QStringLiteral("http://127.0.0.1:9/object");
    // The pairs show which rule wins: Logo.SVG is typed "image" yet gives svg, so the extension
    // goes before the type and ignores case; logo.svg in the offline root gives default, so a
    // missing copy goes before the extension.
    const struct {
        const char* name;
        void (*location)(Location&);
        QString key;
        QString type;
        QString kind;
        bool network;
    } cases[] = {
        {"an upper-case SVG extension", initRootLocation, "art/Logo.SVG", "image", "svg", false},
        {"an image", initRootLocation, "art/photo.jpg", "image", "image", true},
        {"an offline image without its copy", initOfflineRootLocation, "art/photo.jpg", "image", "default", false},
        {"an offline SVG without its copy", initOfflineRootLocation, "art/logo.svg", "image", "default", false},
        {"an offline video without its copy", initOfflineRootLocation, "art/clip.mp4", "video", "default", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        browser.openLocation(locationOf(c.location));
        const RemoteEntry entry = fileAt(c.key, c.type, address);
        // Done for the root cases too. The photo is "image" in the root and "default" offline with
        // the same key and type, so the location makes the difference, not this call.
        browser.keepOffline({entry});
        const std::unique_ptr<ThumbnailSource> view = viewOf(entry);
        EXPECT_EQ(view->kind(), c.kind);
        EXPECT_EQ(view->network(), c.network);
        if (c.kind == "svg") {
            EXPECT_EQ(view->source(), QUrl(address)); // as it is: not through the decrypting cache
        }
        if (c.kind == "image") {
            EXPECT_EQ(view->source().scheme(), "image");
        }
    }
}

TEST_F(ThumbnailSourceTest, WithoutAnActiveProfileItWarnsAndShowsNothing)
{
    browser.openLocation(locationOf(initRootLocation));
    // Taken away after the location is open, so the view is what meets the missing profile. The
    // log capture starts before the view is made, or the warning would be lost.
    browser.env.session.setActiveProfile(std::nullopt);
    LogCapture log;
    const std::unique_ptr<ThumbnailSource> view = viewOf(BrowserStateFixture::file("photo.jpg", "image", 4));
    EXPECT_EQ(view->kind(), "empty");
    EXPECT_TRUE(log.lines().contains("WARNING Empty credentials when fetching thumbnail."));
}

TEST_F(ThumbnailSourceTest, TwoReceivedSharesWithTheSameKeyShowTheirOwnPictures)
{
    const QByteArray red = pngOf(Qt::red);
    const QByteArray blue = pngOf(Qt::blue);
    LoopbackServer server([&](const LoopbackServer::Request& request) {
        // Paths under /one give red, all others blue, so the colour tells which share a picture
        // was read from.
        return pngReply(request.target.startsWith("/one") ? red : blue);
    });
    Router router;
    ActiveRouter::instance().set(&router);
    const QString firstManifest = server.baseUrl() + "/one/manifest.json";
    run(router.navigate(Router::Operation::Go, "/s/" + bytesToBase64Url(firstManifest.toUtf8())));
    ASSERT_TRUE(router.shareLinkProfile());

    QList<QUrl> sources;
    // Both shares hold the key a.png. A cache that went by the key alone would show the red
    // picture for the second share as well.
    for (const QString& share : {QStringLiteral("one"), QStringLiteral("two")}) {
        Location location;
        initSharedFilesLocation(location, server.baseUrl() + "/" + share + "/manifest.json");
        browser.openLocation(location);
        const std::unique_ptr<ThumbnailSource> view = viewOf(fileAt("a.png", "image", server.baseUrl() + "/" + share + "/a.png"));
        ASSERT_EQ(view->kind(), "image");
        sources.append(view->source());
    }
    EXPECT_NE(sources[0], sources[1]);
    EXPECT_EQ(shownColour(sources[0]), QColor(Qt::red));
    EXPECT_EQ(shownColour(sources[1]), QColor(Qt::blue));
    // Reading the first source again after the second proves that blue did not replace red; with
    // two requests in all, this third read came from the cache.
    EXPECT_EQ(shownColour(sources[0]), QColor(Qt::red));
    EXPECT_EQ(server.requests().size(), 2);
    ActiveRouter::instance().set(nullptr);
}

namespace {

// A video service whose stills fail, keeping the number of calls and the last request for the test
// to inspect.
class FailingThumbnailer : public VideoThumbnailService {
public:
    QCoro::Task<std::optional<QByteArray>> thumbnail(QString, VideoThumbnailRequest request) override
    {
        ++calls;
        lastRequest = request;
        throw std::runtime_error("no frame");
        // Never reached, but its presence makes this function a coroutine: the exception is kept
        // in the task and thrown where the task is awaited, not at the call.
        co_return std::nullopt;
    }
    int calls = 0;
    VideoThumbnailRequest lastRequest;
};

} // namespace

TEST_F(ThumbnailSourceTest, AVideoWhoseStillFailsShowsThePlaceholderOnceThenATransparentPicture)
{
    // Platform and service are replaced before the first view exists, since setting its entry id
    // may already ask for a still.
    Platform::overrideForTesting(PlatformKind::Android);
    FailingThumbnailer thumbnailer;
    VideoThumbnailService::setInstanceForTesting(&thumbnailer);
    browser.openLocation(locationOf(initRootLocation));
    LogCapture log;
    const RemoteEntry video = fileAt("clips/v.mp4", "video", "http://127.0.0.1:9/v.mp4");

    const std::unique_ptr<ThumbnailSource> first = viewOf(video);
    const QString warning = "WARNING Failed generating thumbnail: no frame for cacheKey: clips/v.mp4";
    // The log line marks the end of the attempt; the kind cannot, as the first view still shows
    // the placeholder after the failure.
    waitUntil([&] { return log.lines().contains(warning); });
    EXPECT_EQ(first->kind(), "placeholder");
    EXPECT_EQ(thumbnailer.lastRequest.format, "png");
    EXPECT_EQ(thumbnailer.lastRequest.maxWidth, 128);
    EXPECT_EQ(thumbnailer.lastRequest.timeMs, 0);
    EXPECT_EQ(thumbnailer.lastRequest.quality, 75);

    const std::unique_ptr<ThumbnailSource> second = viewOf(video);
    waitUntil([&] { return second->kind() == "image"; });
    // The second view did not ask for a still again, so its picture comes from what the first
    // failure left behind.
    EXPECT_EQ(thumbnailer.calls, 1);
    const QString source = second->source().toString();
    ASSERT_TRUE(source.startsWith("data:image/png;base64,"));
    // In a data address everything after the first comma is the payload, and base64 contains no
    // comma.
    const QImage still = QImage::fromData(QByteArray::fromBase64(source.section(QLatin1Char(','), 1).toLatin1()));
    EXPECT_EQ(still.size(), QSize(1, 1));
    EXPECT_EQ(still.pixelColor(0, 0).alpha(), 0);
}

TEST_F(ThumbnailSourceTest, AfterEmptyingTheCacheAViewAsksForItsPictureAgain)
{
    LoopbackServer server([&](const LoopbackServer::Request&) { return pngReply(pngOf(Qt::red)); });
    browser.openLocation(locationOf(initRootLocation));
    const std::unique_ptr<ThumbnailSource> view = viewOf(fileAt("photo.jpg", "image", server.baseUrl() + "/photo.jpg"));
    const QUrl before = view->source();
    EXPECT_EQ(shownColour(before), QColor(Qt::red));
    // Reads the same source twice, so the single request below means the second picture came from
    // the cache.
    EXPECT_EQ(shownColour(before), QColor(Qt::red));
    EXPECT_EQ(server.requests().size(), 1);

    run(emptyPreviewCache(*browser.env.session.activeProfile()));
    // The view takes a new address by itself, without its id being set again. That matters because
    // Qt Quick keeps loaded pictures by address and would go on showing the old one.
    EXPECT_NE(view->source(), before);
    EXPECT_EQ(shownColour(view->source()), QColor(Qt::red));
    EXPECT_EQ(server.requests().size(), 2);
}
