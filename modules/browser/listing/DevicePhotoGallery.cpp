/*
 * Adapts the platform's device gallery to the gallery interface the albums location uses,
 * translating access states, albums, assets and thumbnails. Each call awaits the platform gallery
 * and repacks its answer. The object keeps nothing but a reference, so the gallery passed in must
 * outlive it and every call still running.
 */
#include "browser/listing/DevicePhotoGallery.h"

#include "platform/MediaGallery.h"

#include <QImage>

namespace tessary {

QCoro::Task<GalleryAccess> DevicePhotoGallery::requestAccess()
{
    switch (co_await gallery_.requestAccess()) {
    case MediaAccess::authorized: co_return GalleryAccess::granted;
    case MediaAccess::limited: co_return GalleryAccess::limited;
    case MediaAccess::denied: break;
    }
    co_return GalleryAccess::denied;
}

QCoro::Task<QList<GalleryAlbum>> DevicePhotoGallery::albums()
{
    const QList<MediaAlbum> albums = co_await gallery_.albums();
    QList<GalleryAlbum> found;
    for (const MediaAlbum& album : albums) {
        const int count = co_await gallery_.assetCount(album.id);
        found.append(GalleryAlbum{album.id, album.name, count});
    }
    co_return found;
}

QCoro::Task<QList<GalleryAsset>> DevicePhotoGallery::assets(QString albumId, int count)
{
    const QList<MediaAsset> assets = co_await gallery_.assets(albumId, 0, count);
    QList<GalleryAsset> found;
    for (const MediaAsset& asset : assets) {
        // An asset without an origin file stays in the list with an empty path, so callers must
        // test the path before opening it.
        const std::optional<QString> file = co_await gallery_.originFile(asset.id);
        found.append(GalleryAsset{asset.id, asset.title, file.value_or(QString())});
    }
    co_return found;
}

QCoro::Task<std::optional<GalleryAsset>> DevicePhotoGallery::asset(QString id)
{
    const std::optional<MediaAsset> found = co_await gallery_.asset(id);
    if (!found)
        co_return std::nullopt;
    const std::optional<QString> file = co_await gallery_.originFile(found->id);
    co_return GalleryAsset{found->id, found->title, file.value_or(QString())};
}

QCoro::Task<QImage> DevicePhotoGallery::thumbnail(QString assetId, QSize size)
{
    constexpr int quality = 90;
    const std::optional<QByteArray> jpeg = co_await gallery_.thumbnail(assetId, size.width(), size.height(), quality);
    // Missing bytes and bytes that QImage cannot decode both end as a null image, so isNull()
    // covers either case.
    co_return jpeg ? QImage::fromData(*jpeg) : QImage();
}

} // namespace tessary
