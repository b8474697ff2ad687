/*
 * Builds a small Pictures folder on disk and reads it back through the gallery. The calls go in
 * the order their results are needed: access first, then the albums, then the assets of one album
 * by the id the album list gave for it.
 */
#include "browser/listing/DevicePhotoGallery.h"
#include "platform/PicturesFolderGallery.h"
#include "support/Async.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;
using test::run;

namespace {

// The albums location over a Pictures folder: the whole gallery first with its count, and each
// asset with the path of its own file.
TEST(DevicePhotoGallery, ListsThePicturesFolderAsTheAlbumsLocationAsksForIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(QDir(folder.path()).mkpath(QStringLiteral("Trips")));
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(folder.filePath(QStringLiteral("Trips/rome.jpg")), "JPEG"));
    // Left at zero bytes: the listing has to count it all the same, next to a real JPEG.
    QFile video(folder.filePath(QStringLiteral("Trips/clip.mkv")));
    ASSERT_TRUE(video.open(QIODevice::WriteOnly));
    video.close();

    PicturesFolderGallery pictures(folder.path());
    DevicePhotoGallery gallery(pictures);
    EXPECT_EQ(run(gallery.requestAccess()), GalleryAccess::granted);

    const QList<GalleryAlbum> albums = run(gallery.albums());
    // Both files lie in Trips, so the whole gallery and the one album each count 2.
    ASSERT_EQ(albums.size(), 2);
    EXPECT_EQ(albums[0].id, QStringLiteral("isAll"));
    EXPECT_EQ(albums[0].assetCount, 2);
    EXPECT_EQ(albums[1].id, QStringLiteral("Trips/"));
    EXPECT_EQ(albums[1].name, QStringLiteral("Trips"));
    EXPECT_EQ(albums[1].assetCount, 2);

    const QList<GalleryAsset> assets = run(gallery.assets(QStringLiteral("Trips/"), 5));
    ASSERT_EQ(assets.size(), 2);
    // The order of the two is left open. An id is the path below the folder, so "Trips/rome.jpg"
    // has the title "rome.jpg".
    for (const GalleryAsset& asset : assets) {
        EXPECT_EQ(asset.storedFilePath, folder.filePath(asset.id));
        EXPECT_EQ(asset.title, QFileInfo(asset.id).fileName());
    }
}

} // namespace
