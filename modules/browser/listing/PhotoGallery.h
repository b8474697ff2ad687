#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <optional>
#include <QCoro/QCoroTask>

namespace tessary {

// The user's answer to the gallery's access request.
enum class GalleryAccess { granted, limited, denied };

// One album as the gallery lists it.
struct GalleryAlbum {
    QString id;
    QString name;
    int assetCount = 0;
};

// One asset of an album: its title (may be empty) and the path of its file as the device stores
// it (not a derived copy).
struct GalleryAsset {
    QString id;
    QString title;
    QString storedFilePath;
};

// The device's photo gallery, which the albums location lists. Each platform has its own form.
class PhotoGallery {
public:
    virtual ~PhotoGallery() = default;

    virtual QCoro::Task<GalleryAccess> requestAccess() = 0;
    // Every album of the gallery's default filter, the whole gallery first.
    virtual QCoro::Task<QList<GalleryAlbum>> albums() = 0;
    // The album's first `count` assets.
    virtual QCoro::Task<QList<GalleryAsset>> assets(QString albumId, int count) = 0;
    // Opens the app's page of the system settings, where access can be granted.
    virtual void openAppSettings() = 0;
    // The asset with that id; none when the gallery has no such asset.
    virtual QCoro::Task<std::optional<GalleryAsset>> asset(QString id) = 0;
    // The asset's thumbnail, drawn to fit the size.
    virtual QCoro::Task<QImage> thumbnail(QString assetId, QSize size) = 0;
};

} // namespace tessary
