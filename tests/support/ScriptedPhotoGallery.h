#pragma once

#include "browser/listing/PhotoGallery.h"

#include <QColor>
#include <QHash>

namespace tessary::test {

// A gallery whose access answer, albums, assets and thumbnail colours a test sets; it counts the settings pages it
// was asked to open and records the asset requests.
class ScriptedPhotoGallery : public PhotoGallery {
public:
    // Copies: QCoro moves from an lvalue handed to co_return.
    QCoro::Task<GalleryAccess> requestAccess() override { co_return GalleryAccess(access); }
    QCoro::Task<QList<GalleryAlbum>> albums() override { co_return QList<GalleryAlbum>(albumList); }
    QCoro::Task<QList<GalleryAsset>> assets(QString albumId, int count) override
    {
        assetRequests.append({albumId, count});
        co_return assetsByAlbum.value(albumId).mid(0, count);
    }
    void openAppSettings() override { ++settingsOpened; }
    QCoro::Task<std::optional<GalleryAsset>> asset(QString id) override
    {
        for (const QList<GalleryAsset>& assets : assetsByAlbum)
            for (const GalleryAsset& asset : assets)
                if (asset.id == id)
                    co_return asset;
        co_return std::nullopt;
    }
    // A thumbnail filled with the asset's colour in `thumbnailColors` (grey without one).
    QCoro::Task<QImage> thumbnail(QString assetId, QSize size) override
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(thumbnailColors.value(assetId, Qt::gray));
        co_return image;
    }

    GalleryAccess access = GalleryAccess::granted;
    QList<GalleryAlbum> albumList;
    QHash<QString, QList<GalleryAsset>> assetsByAlbum;
    QList<QPair<QString, int>> assetRequests;
    int settingsOpened = 0;
    QHash<QString, QColor> thumbnailColors;
};

} // namespace tessary::test
