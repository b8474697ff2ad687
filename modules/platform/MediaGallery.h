#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>
#include <stdexcept>

namespace tessary {

enum class MediaAssetKind { other, image, video, audio };

// One photo or video of the device gallery.
struct MediaAsset {
    QString id;
    MediaAssetKind kind = MediaAssetKind::other;
    QDateTime createdAt;
    QString title;
    bool isLivePhoto = false;

    bool operator==(const MediaAsset&) const = default;
};

// One album of the device gallery. The whole gallery is the album whose isAll is set.
struct MediaAlbum {
    QString id;
    QString name;
    bool isAll = false;

    bool operator==(const MediaAlbum&) const = default;
};

// Which assets a request sees: every one by default, or those created within [createdFrom,
// createdTo] when a bound is set.
struct MediaFilter {
    std::optional<QDateTime> createdFrom;
    std::optional<QDateTime> createdTo;

    bool admits(const MediaAsset& asset) const;
};

// The album asked for is no longer on the device (the gallery's state error).
class MediaAlbumUnavailableError : public std::runtime_error {
public:
    explicit MediaAlbumUnavailableError(const QString& albumId);
};

// The answer to a request for gallery access.
enum class MediaAccess { authorized, limited, denied };

// The device's photo gallery as gallery backup and the albums location use it. Each platform has
// its own form; this build's is PicturesFolderGallery.
class MediaGallery {
public:
    virtual ~MediaGallery() = default;

    virtual QCoro::Task<MediaAccess> requestAccess() = 0;
    // Opens the app's page of the system settings, where access can be granted.
    virtual void openAppSettings() = 0;
    // Tells the gallery to skip its own permission check.
    virtual void setIgnorePhotoPermissionCheck() = 0;
    // Drops the copies of asset files the gallery made for earlier requests.
    virtual QCoro::Task<> clearFileCache() = 0;

    // Albums of images and videos, the whole gallery first.
    virtual QCoro::Task<QList<MediaAlbum>> albums(MediaFilter filter = {}) = 0;
    // Throws MediaAlbumUnavailableError when the album is gone.
    virtual QCoro::Task<MediaAlbum> album(QString albumId, MediaFilter filter = {}) = 0;
    virtual QCoro::Task<int> assetCount(QString albumId, MediaFilter filter = {}) = 0;
    // The album's assets at positions [start, end), newest first.
    virtual QCoro::Task<QList<MediaAsset>> assets(QString albumId, int start, int end, MediaFilter filter = {}) = 0;
    virtual QCoro::Task<std::optional<MediaAsset>> asset(QString assetId) = 0;

    // The asset's file as it was captured (not an edited rendering); none when it is gone.
    virtual QCoro::Task<std::optional<QString>> originFile(QString assetId) = 0;
    // The address the asset's media plays from: "file://" and a path for videos; none otherwise.
    virtual QCoro::Task<std::optional<QString>> mediaUrl(QString assetId) = 0;
    // A JPEG at most width by height pixels at the given quality (0 to 100); none for an asset
    // that has no picture to show.
    virtual QCoro::Task<std::optional<QByteArray>> thumbnail(QString assetId, int width, int height, int quality) = 0;
};

} // namespace tessary
