#include "platform/GalleryImageProvider.h"
#include "platform/PicturesFolderGallery.h"
#include "support/Async.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QQuickTextureFactory>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace tessary;
using test::run;

namespace {

// EXIF orientation 6: the stored picture is shown turned 90 degrees clockwise. Qt's JPEG writer
// writes no orientation, so the APP1 segment goes in by hand, right after the start marker.
QByteArray withExifOrientation6(const QByteArray& jpeg)
{
    const QByteArray exif = QByteArray("Exif\0\0", 6)
        + QByteArray("MM\0\x2a\0\0\0\x08", 8)          // big-endian TIFF header, first IFD at 8
        + QByteArray("\0\x01", 2)                        // one entry
        + QByteArray("\x01\x12\0\x03\0\0\0\x01\0\x06\0\0", 12) // Orientation, SHORT, 1 value: 6
        + QByteArray("\0\0\0\0", 4);                     // no next IFD
    const int length = int(exif.size()) + 2;
    QByteArray segment("\xff\xe1", 2);
    segment.append(char(length >> 8)).append(char(length & 0xff)).append(exif);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A 40 by 20 picture, red on the left and blue on the right, with a little noise so the JPEG
// quality shows in its size.
QImage twoColourPicture()
{
    QImage image(40, 20, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int noise = (x * 7 + y * 13) % 40;
            image.setPixel(x, y, x < 20 ? qRgb(215 + noise, noise, noise) : qRgb(noise, noise, 215 + noise));
        }
    }
    return image;
}

QByteArray jpegOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

QImage decoded(const QByteArray& jpeg)
{
    return QImage::fromData(jpeg, "JPEG");
}

bool isReddish(QRgb pixel) { return qRed(pixel) > 150 && qBlue(pixel) < 100; }
bool isBluish(QRgb pixel) { return qBlue(pixel) > 150 && qRed(pixel) < 100; }

// A Pictures tree: images made here, a video stub (no encoder here), and what the gallery must
// leave out: a dot-folder, a dot-file, a link to a folder outside, a text file and an empty folder.
class PicturesFolderGalleryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        root_ = folder_.filePath(QStringLiteral("Pictures"));
        for (const char* sub : {"Pictures/Trips/2024", "Pictures/Screens", "Pictures/Empty", "Pictures/.hidden", "outside"})
            ASSERT_TRUE(QDir(folder_.path()).mkpath(QString::fromLatin1(sub)));
        writeFile(folder_.filePath(QStringLiteral("outside/secret.jpg")), jpegOf(twoColourPicture()));
        ASSERT_TRUE(QFile::link(folder_.filePath(QStringLiteral("outside")), root_ + QStringLiteral("/Linked")));
        writeFile(root_ + QStringLiteral("/.hidden/private.jpg"), jpegOf(twoColourPicture()));
        writeFile(root_ + QStringLiteral("/Trips/.cover.jpg"), jpegOf(twoColourPicture()));
        writeFile(root_ + QStringLiteral("/notes.txt"), "not a picture");

        // Assets in the order they are made, each one born after the one before.
        createAsset(QStringLiteral("beach.jpg"), jpegOf(twoColourPicture()));
        createAsset(QStringLiteral("Trips/2024/rome.jpg"), withExifOrientation6(jpegOf(twoColourPicture())));
        createAsset(QStringLiteral("Trips/clip.mp4"), QByteArray(64, '\0'));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        twoColourPicture().save(&buffer, "PNG");
        createAsset(QStringLiteral("Screens/shot.png"), png);
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // File systems stamp times coarsely: a file born in the same tick as the one before is made
    // again until its birth time is later, so "newest first" has one answer.
    void createAsset(const QString& id, const QByteArray& bytes)
    {
        const QString path = root_ + u'/' + id;
        for (;;) {
            writeFile(path, bytes);
            const QDateTime born = QFileInfo(path).birthTime();
            ASSERT_TRUE(born.isValid()) << "the test's file system reports no birth times";
            if (created_.isEmpty() || born > created_.last().second) {
                created_.append({id, born.toUTC()});
                return;
            }
            QFile::remove(path);
            QThread::msleep(2);
        }
    }

    QStringList ids(const QList<MediaAsset>& assets) const
    {
        QStringList found;
        for (const MediaAsset& asset : assets)
            found.append(asset.id);
        return found;
    }

    QTemporaryDir folder_;
    QString root_;
    QList<QPair<QString, QDateTime>> created_;
};

TEST_F(PicturesFolderGalleryTest, ListsTheWholeGalleryFirstThenOneAlbumPerSubFolderWithAssets)
{
    PicturesFolderGallery gallery(root_);
    const QList<MediaAlbum> albums = run(gallery.albums());
    EXPECT_EQ(albums, (QList<MediaAlbum>{{QStringLiteral("isAll"), QStringLiteral("Recents"), true},
                                         {QStringLiteral("Screens/"), QStringLiteral("Screens"), false},
                                         {QStringLiteral("Trips/"), QStringLiteral("Trips"), false}}));
    EXPECT_EQ(run(gallery.assetCount(QStringLiteral("isAll"))), 4);
    EXPECT_EQ(run(gallery.assetCount(QStringLiteral("Trips/"))), 2);
    EXPECT_EQ(run(gallery.assetCount(QStringLiteral("Screens/"))), 1);

    EXPECT_TRUE(run(PicturesFolderGallery(folder_.filePath(QStringLiteral("missing"))).albums()).isEmpty());
}

TEST_F(PicturesFolderGalleryTest, AssetsComeNewestFirstWithTheirKindsTimesAndFiles)
{
    PicturesFolderGallery gallery(root_);
    const QList<MediaAsset> all = run(gallery.assets(QStringLiteral("isAll"), 0, 100));
    ASSERT_EQ(ids(all), (QStringList{"Screens/shot.png", "Trips/clip.mp4", "Trips/2024/rome.jpg", "beach.jpg"}));
    const MediaAssetKind kinds[] = {MediaAssetKind::image, MediaAssetKind::video, MediaAssetKind::image,
                                    MediaAssetKind::image};
    for (int i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].kind, kinds[i]) << all[i].id.toStdString();
        EXPECT_EQ(all[i].createdAt, created_[all.size() - 1 - i].second) << all[i].id.toStdString();
        EXPECT_EQ(all[i].title, QFileInfo(all[i].id).fileName());
        EXPECT_FALSE(all[i].isLivePhoto);
    }
    EXPECT_EQ(ids(run(gallery.assets(QStringLiteral("isAll"), 1, 3))), (QStringList{"Trips/clip.mp4", "Trips/2024/rome.jpg"}));
    EXPECT_EQ(ids(run(gallery.assets(QStringLiteral("Trips/"), 0, 100))), (QStringList{"Trips/clip.mp4", "Trips/2024/rome.jpg"}));

    EXPECT_EQ(run(gallery.originFile(QStringLiteral("Trips/2024/rome.jpg"))), root_ + QStringLiteral("/Trips/2024/rome.jpg"));
    EXPECT_EQ(run(gallery.mediaUrl(QStringLiteral("Trips/clip.mp4"))), "file://" + root_ + QStringLiteral("/Trips/clip.mp4"));
    EXPECT_EQ(run(gallery.mediaUrl(QStringLiteral("beach.jpg"))), std::nullopt);
    for (const char* outside : {"notes.txt", ".hidden/private.jpg", "Linked/secret.jpg", "../outside/secret.jpg"})
        EXPECT_EQ(run(gallery.originFile(QString::fromLatin1(outside))), std::nullopt) << outside;
}

TEST_F(PicturesFolderGalleryTest, TheDateFilterKeepsAssetsCreatedWithinItsBounds)
{
    PicturesFolderGallery gallery(root_);
    MediaFilter filter;
    filter.createdFrom = created_[1].second; // rome.jpg
    filter.createdTo = created_[2].second;   // clip.mp4
    EXPECT_EQ(ids(run(gallery.assets(QStringLiteral("isAll"), 0, 100, filter))),
              (QStringList{"Trips/clip.mp4", "Trips/2024/rome.jpg"}));
    EXPECT_EQ(run(gallery.assetCount(QStringLiteral("Trips/"), filter)), 2);
    filter.createdTo.reset();
    EXPECT_EQ(run(gallery.assetCount(QStringLiteral("isAll"), filter)), 3);
}

TEST_F(PicturesFolderGalleryTest, ThumbnailsAreUprightJpegsThatFitTheAskedSize)
{
    PicturesFolderGallery gallery(root_);
    run(gallery.albums());

    // rome.jpg is stored 40 by 20 with orientation 6: upright it is 20 by 40, red on top.
    const std::optional<QByteArray> turned = run(gallery.thumbnail(QStringLiteral("Trips/2024/rome.jpg"), 200, 200, 90));
    ASSERT_TRUE(turned);
    const QImage upright = decoded(*turned);
    EXPECT_EQ(upright.size(), QSize(100, 200));
    EXPECT_TRUE(isReddish(upright.pixel(50, 30)));
    EXPECT_TRUE(isBluish(upright.pixel(50, 170)));

    const std::optional<QByteArray> plain = run(gallery.thumbnail(QStringLiteral("beach.jpg"), 100, 100, 90));
    ASSERT_TRUE(plain);
    EXPECT_EQ(decoded(*plain).size(), QSize(100, 50));
    EXPECT_TRUE(isReddish(decoded(*plain).pixel(20, 25)));

    const std::optional<QByteArray> rough = run(gallery.thumbnail(QStringLiteral("beach.jpg"), 100, 100, 10));
    ASSERT_TRUE(rough);
    EXPECT_LT(rough->size(), plain->size());

    EXPECT_EQ(run(gallery.thumbnail(QStringLiteral("Trips/clip.mp4"), 200, 200, 90)), std::nullopt);
    EXPECT_EQ(run(gallery.thumbnail(QStringLiteral("../outside/secret.jpg"), 200, 200, 90)), std::nullopt);

    // The picture is decoded on a worker: while every worker of the pool is held, the call hands
    // the event loop back without it. (A free worker may finish so small a picture before the call
    // returns, so the workers are held first.)
    QThreadPool& pool = *QThreadPool::globalInstance();
    const int workers = pool.maxThreadCount();
    QSemaphore held;
    for (int i = 0; i < workers; ++i)
        pool.start([&held] { held.acquire(); });
    QCoro::Task<std::optional<QByteArray>> pending = gallery.thumbnail(QStringLiteral("beach.jpg"), 100, 100, 90);
    EXPECT_FALSE(pending.isReady());
    held.release(workers);
    EXPECT_EQ(run(std::move(pending)), plain);
    pool.waitForDone(); // the held workers are done with the semaphore
}

TEST_F(PicturesFolderGalleryTest, ARemovedFolderIsAnUnavailableAlbumAndRescanFindsNewFiles)
{
    PicturesFolderGallery gallery(root_);
    EXPECT_EQ(run(gallery.album(QStringLiteral("Screens/"))).name, QStringLiteral("Screens"));

    ASSERT_TRUE(QDir(root_ + QStringLiteral("/Screens")).removeRecursively());
    ASSERT_TRUE(QDir(root_).mkpath(QStringLiteral("Later")));
    createAsset(QStringLiteral("Later/new.jpg"), jpegOf(twoColourPicture()));
    // Nothing watches the folder: the index is as it was until rescan.
    EXPECT_EQ(run(gallery.assetCount(QStringLiteral("isAll"))), 4);
    gallery.rescan();

    EXPECT_THROW(run(gallery.album(QStringLiteral("Screens/"))), MediaAlbumUnavailableError);
    EXPECT_THROW(run(gallery.assetCount(QStringLiteral("Screens/"))), MediaAlbumUnavailableError);
    EXPECT_THROW(run(gallery.assets(QStringLiteral("Screens/"), 0, 10)), MediaAlbumUnavailableError);
    EXPECT_EQ(run(gallery.assetCount(QStringLiteral("Later/"))), 1);
    EXPECT_EQ(ids(run(gallery.assets(QStringLiteral("isAll"), 0, 1))), QStringList{"Later/new.jpg"});
}

TEST_F(PicturesFolderGalleryTest, TheImageProviderServesUprightThumbnailsOfGalleryImagesOnly)
{
    PicturesFolderGallery gallery(root_);
    run(gallery.albums());
    GalleryImageProvider provider(gallery);
    const auto request = [&](const QString& id, QSize size) {
        std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(id, size));
        QSignalSpy finished(response.get(), &QQuickImageResponse::finished);
        test::waitUntil([&] { return finished.count() > 0; });
        const std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
        return std::make_pair(texture ? texture->image() : QImage(), response->errorString());
    };

    const auto [rome, romeError] = request(QStringLiteral("Trips%2F2024%2Frome.jpg"), QSize(50, 50));
    EXPECT_TRUE(romeError.isEmpty());
    EXPECT_EQ(rome.size(), QSize(25, 50));
    EXPECT_TRUE(isReddish(rome.pixel(12, 8)));
    EXPECT_EQ(request(QStringLiteral("beach.jpg"), QSize()).first.size(), QSize(200, 100));

    for (const char* refused : {"..%2Foutside%2Fsecret.jpg", "Linked%2Fsecret.jpg", "Trips%2Fclip.mp4", "nothing.jpg",
                                "..%2Foutside%2Fsecret.jpg?quality=50"}) {
        const auto [image, error] = request(QString::fromLatin1(refused), QSize(50, 50));
        EXPECT_TRUE(image.isNull()) << refused;
        EXPECT_FALSE(error.isEmpty()) << refused;
    }

    // A quality asked in the id: the picture as the gallery's JPEG of that quality decodes, which
    // is not the picture as read, nor the JPEG of another quality.
    const QSize size(200, 200);
    const auto asJpeg = [&](int quality) {
        return decoded(*run(gallery.thumbnail(QStringLiteral("Trips/2024/rome.jpg"), size.width(), size.height(), quality)))
            .convertToFormat(QImage::Format_RGB32);
    };
    const auto served = [&](const QString& id) {
        const auto [image, error] = request(id, size);
        EXPECT_TRUE(error.isEmpty()) << id.toStdString();
        return image.convertToFormat(QImage::Format_RGB32);
    };
    const QImage asRead = served(QStringLiteral("Trips%2F2024%2Frome.jpg"));
    for (const int quality : {50, 95}) {
        const QImage atQuality = served(QStringLiteral("Trips%2F2024%2Frome.jpg?quality=%1").arg(quality));
        EXPECT_EQ(atQuality, asJpeg(quality)) << quality;
        EXPECT_NE(atQuality, asRead) << quality;
    }
    EXPECT_NE(asJpeg(50), asJpeg(95));
}

} // namespace
