#pragma once

#include "browser/listing/PhotoGallery.h"

namespace tessary {

class MediaGallery;

// The albums location's gallery over the platform's device gallery.
class DevicePhotoGallery : public PhotoGallery {
public:
    explicit DevicePhotoGallery(MediaGallery& gallery) : gallery_(gallery) {}

    QCoro::Task<GalleryAccess> requestAccess() override;
    QCoro::Task<QList<GalleryAlbum>> albums() override;
    QCoro::Task<QList<GalleryAsset>> assets(QString albumId, int count) override;
    // The platform gallery opens no settings page of its own.
    void openAppSettings() override {}
    QCoro::Task<std::optional<GalleryAsset>> asset(QString id) override;
    // A null image when the gallery draws none (a video on Linux).
    QCoro::Task<QImage> thumbnail(QString assetId, QSize size) override;

private:
    MediaGallery& gallery_;
};

} // namespace tessary
