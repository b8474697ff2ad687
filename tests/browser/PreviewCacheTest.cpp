/*
 * Exercises the preview cache from its store up to the image provider, with files in temporary
 * folders and HTTP answers mostly from loopback servers. The fixture points the cache at a fresh
 * root before a test, then clears that setting and the clock override, because both outlive a
 * single test. Tests obtain a manager for a profile, download through it or put bytes in directly,
 * and then check paths, rows and request counts. Held response bodies keep downloads unfinished
 * while something else changes, and a replaced clock moves time without waiting. Coroutines are
 * run to their end or started and awaited by turning the event loop.
 */
#include "browser/preview/PreviewCacheManager.h"
#include "browser/preview/PreviewImageProvider.h"
#include "core/AppDirectories.h"
#include "core/DocumentCache.h"
#include "platform/Clock.h"
#include "storage/ProfileSession.h"
#include "support/Async.h"
#include "support/DownloadPeers.h"
#include "support/LoopbackServer.h"
#include "support/TestPeers.h"
#include "transfers/DownloadRequest.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickTextureFactory>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tessary;
using namespace tessary::test;

namespace {

const qint64 dayMs = qint64(24) * 60 * 60 * 1000;

QByteArray pngOf(QColor colour, QSize size = QSize(8, 6))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    // A second colour in one corner, so a picture read the wrong way round shows.
    image.setPixelColor(0, 0, Qt::green);
    QByteArray bytes;
    // The buffer writes straight into the byte array through the pointer, so the array has to be
    // declared first and outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Profiles from here differ only in their encryption key, so that alone must tell their caches
// apart. An empty key leaves the field unset. The endpoint is just filler: tests that download
// with such a profile pass complete addresses of their own.
StorageProfile profileWithKey(const QByteArray& key)
{
    StorageProfile profile;
    profile.keyId = QStringLiteral("key id");
    profile.endpoint = QStringLiteral("http://127.0.0.1:9");
    if (!key.isEmpty())
        profile.encryptionKey = SecretBytes(key.toBase64());
    return profile;
}

// The mask drops the file type bits and keeps the permissions, so a private folder gives 0700. If
// stat fails the test is marked failed and the zeroed struct yields 0, which matches none of the
// expected modes.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 0777;
}

// The hold is the number of body bytes sent before the server pauses until releaseHeldBodies is
// called: 0 keeps back the whole body, and no value sends it at once. The entity tag is the one
// the stale file test expects to get back.
LoopbackServer::Response picture(const QByteArray& body, std::optional<qsizetype> holdAfter = std::nullopt)
{
    LoopbackServer::Response response;
    response.headers = {{"Content-Type", "image/png"}, {"ETag", "\"v1\""}};
    response.body = body;
    response.holdAfterBytes = holdAfter;
    return response;
}

class PreviewCache : public ::testing::Test {
protected:
    // This has to come before the first manager is requested, since a manager's folder lies under
    // the directory set here.
    void SetUp() override { setPreviewCacheDirectory(root.path()); }
    void TearDown() override
    {
        setPreviewCacheDirectory(std::nullopt);
        Clock::reset();
    }

    // Each test gets its own fixture object and so an empty directory, which is deleted after
    // TearDown has run.
    QTemporaryDir root;
};

} // namespace

TEST_F(PreviewCache, EachProfileKeyHasItsOwnManagerAndFolder)
{
    const StorageProfile first = profileWithKey("first key");
    const StorageProfile second = profileWithKey("second key");
    // Only the manager asked for last is held by the cache, so the next call lets this one go. The
    // local pointer keeps it alive, which also means a rebuilt manager cannot turn up at the same
    // address and pass for the old one.
    const std::shared_ptr<PreviewCacheManager> firstManager = previewCacheManager(first);
    const std::shared_ptr<PreviewCacheManager> secondManager = previewCacheManager(second);
    EXPECT_NE(firstManager, secondManager);
    EXPECT_NE(firstManager->store().folder(), secondManager->store().folder());
    EXPECT_EQ(secondManager->key(), profileKeyFingerprint(second, true));
    // The same key gives the held manager.
    EXPECT_EQ(previewCacheManager(second), secondManager);

    for (const auto& manager : {firstManager, secondManager}) {
        // Profile folders are direct children of the root and open to the owner alone.
        EXPECT_EQ(QFileInfo(manager->store().folder()).path(), root.path());
        EXPECT_EQ(modeOf(manager->store().folder()), 0700u);
        EXPECT_TRUE(QFile::exists(manager->store().folder() + "/index.sqlite"));
    }
    // The first manager is no longer the held one here, yet it must still be able to write to its
    // own folder.
    firstManager->putFile("a/b.mp4", "bytes", "png", dayMs);
    const QString stored = firstManager->store().filePathFor("a/b.mp4", "png");
    EXPECT_EQ(QFileInfo(stored).path(), firstManager->store().folder() + "/files");
    EXPECT_EQ(modeOf(stored), 0600u);
    // Going back to the first profile builds a manager again, on the same files.
    const std::shared_ptr<PreviewCacheManager> again = previewCacheManager(first);
    EXPECT_NE(again, firstManager);
    // The bytes come back through a new manager, so the entry must have been found on disk and not
    // in the memory of the old one.
    EXPECT_EQ(again->fileBytes("a/b.mp4"), QByteArray("bytes"));
}

TEST_F(PreviewCache, TheLeastRecentlyUsedEntryAndEntriesUnusedForThirtyDaysGo)
{
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000000);
    // The clock reads the local variable by reference, so each assignment to it moves time for the
    // store as well. The variable is declared before the store and therefore outlives it.
    Clock::setForTesting([&] { return now; });
    PreviewCacheStore store(root.filePath("store"));
    for (int i = 0; i < 200; ++i) {
        store.store(QStringLiteral("key %1").arg(i), "x", {}, dayMs);
        // Steps of one millisecond give every entry a distinct last use: with T as the start, key
        // 0 has T, key 1 has T+1 and key 199 has T+199. Without them the order of eviction would
        // rest on ties.
        now = now.addMSecs(1);
    }
    // Using the first entry makes the second the least recently used.
    now = now.addMSecs(1);
    ASSERT_TRUE(store.lookup("key 0"));
    // This is entry 201, one over the limit. Key 0 was just used at T+201, which leaves key 1 with
    // the oldest use at T+1, so key 1 has to go.
    store.store("key 200", "x", {}, dayMs);
    EXPECT_EQ(store.entryCount(), 200);
    EXPECT_TRUE(store.lookup("key 0"));
    EXPECT_FALSE(store.lookup("key 1"));
    EXPECT_FALSE(QFile::exists(store.filePathFor("key 1")));
    // The folder is counted too, because a row removed without its file would leave the disk
    // growing unseen.
    EXPECT_EQ(QDir(root.filePath("store/files")).entryList(QDir::Files).size(), 200);

    // 30 days later "key 0" was used last a moment too long ago; what is used meanwhile stays.
    now = now.addMSecs(30 * dayMs - 1);
    // Key 200 was last used 30 days less 1 ms ago, so it is still found, and the lookup renews its
    // use. Its validity of one day is long over, which shows that a lookup goes by use and not by
    // freshness.
    ASSERT_TRUE(store.lookup("key 200"));
    now = now.addMSecs(2);
    // Key 0 has now been unused for 30 days and 1 ms: 30 days less 1 ms from the first step, plus
    // 2 ms.
    EXPECT_FALSE(store.lookup("key 0"));
    EXPECT_FALSE(QFile::exists(store.filePathFor("key 0")));
    EXPECT_TRUE(store.lookup("key 200"));
    // A file removed behind the cache's back is a miss.
    QFile::remove(store.filePathFor("key 200"));
    EXPECT_FALSE(store.lookup("key 200"));
}

TEST_F(PreviewCache, OneDownloadServesEveryAskerAndTenAtMostRunAtOnce)
{
    const QByteArray png = pngOf(Qt::red);
    // Qt opens six connections per server at most, so the keys are spread over five servers to
    // let more than ten downloads run if the cache allowed it.
    std::vector<std::unique_ptr<LoopbackServer>> servers;
    for (int i = 0; i < 5; ++i)
        servers.push_back(std::make_unique<LoopbackServer>([&](const LoopbackServer::Request&) { return picture(png, 0); }));
    auto requestCount = [&] {
        qsizetype count = 0;
        for (const auto& server : servers)
            count += server->requests().size();
        return count;
    };
    const std::shared_ptr<PreviewCacheManager> manager = previewCacheManager(profileWithKey({}));
    int finished = 0;
    QMap<QString, QStringList> paths;
    // The coroutines reach their captured variables through this lambda object, so it must stay
    // alive until the last of them has finished. The index is a parameter and is copied into each
    // coroutine.
    auto ask = [&](int index) -> QCoro::Task<> {
        const QString key = QStringLiteral("pictures/%1.png").arg(index);
        const QByteArray url = (servers[index % 5]->baseUrl() + "/" + key).toUtf8();
        paths[key].append(co_await manager->file(url, key));
        ++finished;
    };
    // A grid tile and the image preview ask for picture 0 at once.
    for (int i = 0; i < 30; ++i)
        ask(i);
    ask(0);
    waitUntil([&] { return requestCount() == PreviewCacheManager::maxConcurrentDownloads; });
    // Reaching the limit does not prove that it holds. Another 300 ms of event loop gives a
    // surplus request time to arrive before the count is checked again.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_EQ(requestCount(), PreviewCacheManager::maxConcurrentDownloads);

    // There are 31 answers to wait for: 30 pictures and the second request for picture 0. A
    // release frees only the bodies held at that moment, so it is repeated as waiting downloads
    // start and are held in turn.
    while (finished < 31) {
        for (const auto& server : servers)
            server->releaseHeldBodies();
        QEventLoop turn;
        QTimer::singleShot(20, &turn, &QEventLoop::quit);
        turn.exec();
        // One request per key: the keys with an answer are the downloads that have ended.
        ASSERT_LE(requestCount() - paths.size(), PreviewCacheManager::maxConcurrentDownloads);
    }
    // 31 askers led to 30 requests, so both askers for picture 0 shared one download.
    EXPECT_EQ(requestCount(), 30);
    ASSERT_EQ(paths.value("pictures/0.png").size(), 2);
    EXPECT_EQ(paths["pictures/0.png"][0], paths["pictures/0.png"][1]);
    QFile file(paths["pictures/0.png"][0]);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png);
}

TEST_F(PreviewCache, ADownloadEndingAfterAProfileSwitchLandsInTheCacheThatStartedIt)
{
    const QByteArray png = pngOf(Qt::blue);
    LoopbackServer server([&](const LoopbackServer::Request&) { return picture(png, 10); });
    ProfileSession session;
    setProfileSession(&session);
    // The session is a local object behind a global pointer. The guard clears that pointer on
    // every way out, including a failed ASSERT, before the session is destroyed.
    const auto cleanup = qScopeGuard([] { setProfileSession(nullptr); });
    // The manager the app's views reach: the one of the active profile.
    const auto current = [] { return previewCacheManager(requireActiveProfile()); };
    session.setActiveProfile(profileWithKey("first key"));
    const std::shared_ptr<PreviewCacheManager> first = current();
    std::optional<QString> path;
    auto ask = [&]() -> QCoro::Task<> { path = co_await first->file((server.baseUrl() + "/p.png").toUtf8(), "p.png"); };
    ask();
    // The request must be at the server before the profile changes, or the download would not be
    // under way during the switch.
    waitUntil([&] { return server.requests().size() == 1; });
    session.setActiveProfile(profileWithKey("second key"));
    // This call also does part of the work: it builds the second profile's manager, which takes
    // the place of the first while the body is still held.
    ASSERT_NE(current(), first);
    server.releaseHeldBodies();
    waitUntil([&] { return path.has_value(); });

    EXPECT_TRUE(path->startsWith(first->store().folder()));
    EXPECT_EQ(current()->fileBytes("p.png"), std::nullopt);
    session.setActiveProfile(profileWithKey("first key"));
    // Switching back builds a manager anew, so the finished download must have been recorded on
    // disk under the first key.
    EXPECT_EQ(current()->fileBytes("p.png"), png);
}

TEST_F(PreviewCache, AStaleFileIsAskedForWithItsEntityTagAndA304KeepsIt)
{
    QDateTime now = QDateTime::fromMSecsSinceEpoch(1700000000000);
    Clock::setForTesting([&] { return now; });
    const QByteArray png = pngOf(Qt::yellow);
    // A request carrying the known tag gets a 304 without a body, so the picture can then only
    // come from the file already stored.
    LoopbackServer server([&](const LoopbackServer::Request& request) {
        if (request.headers.value("if-none-match") == "\"v1\"")
            return LoopbackServer::plain(304, "Not Modified", {});
        LoopbackServer::Response response = picture(png);
        response.headers.append(qMakePair(QByteArray("Cache-Control"), QByteArray("max-age=60")));
        return response;
    });
    const std::shared_ptr<PreviewCacheManager> manager = previewCacheManager(profileWithKey({}));
    const QByteArray url = (server.baseUrl() + "/p.png").toUtf8();
    const QString path = run(manager->file(url, "p.png"));
    EXPECT_EQ(run(manager->file(url, "p.png")), path);
    // The second call fell within the 60 seconds of max-age and was answered without asking the
    // server.
    EXPECT_EQ(server.requests().size(), 1);
    // At 61 seconds the file is one second past its validity, so the next call has to ask again.
    now = now.addSecs(61);
    EXPECT_EQ(run(manager->file(url, "p.png")), path);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[1].headers.value("if-none-match"), "\"v1\"");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), png);
}

TEST(PreviewCacheValidity, TheReplysCachingHeadersSetHowLongAFileStaysFresh)
{
    // This instant is 14 November 2023, 22:13:20 GMT. The Expires date in the cases is 22:14:20,
    // exactly 60000 ms later.
    const qint64 now = 1700000000000;
    const struct {
        const char* name;
        QMap<QString, QString> headers;
        qint64 validUntil;
    } cases[] = {
        {"none", {}, now + defaultValidityMs},
        {"max-age", {{"cache-control", "public, max-age=120"}}, now + 120000},
        {"no-cache", {{"cache-control", "no-cache"}}, now},
        {"expires", {{"expires", "Tue, 14 Nov 2023 22:14:20 GMT"}}, 1700000060000},
        {"max-age before expires", {{"cache-control", "max-age=5"}, {"expires", "Tue, 14 Nov 2023 22:14:20 GMT"}}, now + 5000},
        {"an unreadable expires", {{"expires", "0"}}, now},
    };
    // A validity equal to now means stale at once, as for no-cache and for an Expires that is no
    // date. Where both headers are present max-age wins, giving 5 seconds instead of the 60 that
    // Expires would allow.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(replyValidUntilMs(c.headers, now), c.validUntil);
    }
}

namespace {

// Fetches an address of the provider as a view would and returns the picture, or the error.
std::pair<QImage, QString> providedImage(const QUrl& source, QSize size = {})
{
    PreviewImageProvider provider;
    // The QML engine hands a provider only the part after its address, so the same prefix is cut
    // off here.
    const QString id = source.toString().mid(QStringLiteral("image://previewcache/").size());
    std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, size));
    bool finished = false;
    // The connection is made after the request has started, so this relies on the signal arriving
    // later and not from within the request call.
    QObject::connect(response.get(), &QQuickImageResponse::finished, [&] { finished = true; });
    waitUntil([&] { return finished; });
    if (!response->errorString().isEmpty())
        return {QImage(), response->errorString()};
    // The caller owns the texture factory, as it does the response.
    std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
    return {texture->image(), QString()};
}

} // namespace

TEST_F(PreviewCache, PicturesEncryptedByRcloneComeOutDecryptedAndTamperedOnesLeaveNoFile)
{
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    Rclone rclone(downloadPassword(), "s3:" + bucket);
    rclone.addS3Remote(peer);
    QImage original(40, 30, QImage::Format_ARGB32);
    // The factors keep the channels within 255 (39 * 6 = 234, 29 * 8 = 232) and give every pixel
    // its own colour, so a shifted or cut picture cannot compare equal.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            original.setPixelColor(x, y, QColor(x * 6, y * 8, 200));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    original.save(&buffer, "PNG");
    ASSERT_EQ(rclone.run({"rcat", "secret:photos/pic.png"}, png).exitCode, 0);
    const QString key = rclone.encryptName("photos/pic.png");
    // Reading through the plain remote returns the stored ciphertext, whereas the upload went
    // through the encrypting one.
    ProcessResult encrypted = rclone.run({"cat", "s3:" + bucket + "/" + key});
    ASSERT_EQ(encrypted.exitCode, 0);
    QByteArray tampered = encrypted.out;
    // One flipped bit leaves the length unchanged, so the damage can show only when the content is
    // authenticated or decoded.
    tampered[tampered.size() / 2] = char(tampered[tampered.size() / 2] ^ 1);
    putObjectWithHeaders(peer, bucket, "tampered.png", tampered);

    const StorageProfile profile = downloadProfile(peer, bucket, true);
    const std::shared_ptr<PreviewCacheManager> manager = previewCacheManager(profile);
    RemoteEntry entry;
    entry.id = key;
    const QString path = run(manager->file(resolveDownloadUrl(entry, false, profile), key));
    // Image comparison takes the pixel format into account, and a decoder may choose another one,
    // so both sides are brought to the same format.
    EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_ARGB32), original);
    // Through the image provider, as views see it.
    const auto [shown, error] = providedImage(previewImageSource(manager, resolveDownloadUrl(entry, false, profile), key));
    EXPECT_EQ(error, QString());
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), original);

    entry.id = "tampered.png";
    const QUrl tamperedSource = previewImageSource(manager, resolveDownloadUrl(entry, false, profile), entry.id);
    EXPECT_FALSE(providedImage(tamperedSource).second.isEmpty());
    EXPECT_FALSE(manager->store().lookup(entry.id));
    EXPECT_FALSE(QFile::exists(manager->store().filePathFor(entry.id)));
    // The one file left is the good picture. Hidden files are counted so that a partial download
    // under a dotted name would show as well.
    EXPECT_EQ(QDir(manager->store().folder() + "/files").entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(PreviewCache, EmptyingRemovesFilesAndRowsAndTheDocumentCacheClearLeavesThem)
{
    QTemporaryDir home;
    // The cache location is read from the environment, so it must be set before the directories
    // are initialised.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")));
    AppDirectories directories;
    run(initAppDirectories(directories));
    const QString thumbnails = initPreviewCacheDirectory();
    ASSERT_TRUE(directories.temp);
    EXPECT_EQ(thumbnails, home.filePath("cache/tessary-thumbnails"));
    EXPECT_EQ(modeOf(thumbnails), 0700u);

    const StorageProfile profile = profileWithKey("key");
    const std::shared_ptr<PreviewCacheManager> manager = previewCacheManager(profile);
    manager->putFile("a.mp4", "one", "png", dayMs);
    manager->putFile("b.mp4", "two", "png", dayMs);
    clearCacheDirectory(directories.temp->path);
    EXPECT_EQ(manager->store().entryCount(), 2);
    EXPECT_EQ(manager->fileBytes("a.mp4"), QByteArray("one"));

    // The counter is shared by the whole process and other tests may have raised it, so it is
    // compared with a value read just before and not with a fixed number.
    const quint64 generation = PreviewCacheGeneration::instance().value();
    run(emptyPreviewCache(profile));
    // The cache was emptied by way of the profile, and the manager obtained earlier must see the
    // result too.
    EXPECT_EQ(manager->store().entryCount(), 0);
    EXPECT_TRUE(QDir(manager->store().folder() + "/files").isEmpty());
    EXPECT_GT(PreviewCacheGeneration::instance().value(), generation);
}
