#pragma once

#include "platform/MediaGallery.h"

#include <QImage>
#include <QMutex>
#include <QSize>

namespace tessary {

// The device gallery of a desktop: the user's Pictures folder. The whole gallery is the album
// "isAll" named "Recents"; every sub-folder is an album (id = its name + "/") of the images and
// videos at any depth below it. Names starting with "." are skipped and links are not followed.
// An asset's id is its path relative to the folder; its kind comes from its file name.
//
// The index lives in memory: it is built on first use and rebuilt by rescan(), as nothing here
// watches the folder. The index is guarded, so imagePath() and renderThumbnail() may be called
// from worker threads (the image provider's); everything else belongs to the UI thread.
class PicturesFolderGallery : public MediaGallery {
public:
    static inline const QString allAlbumId = QStringLiteral("isAll");
    static inline const QString allAlbumName = QStringLiteral("Recents");

    // The user's Pictures folder (QStandardPaths::PicturesLocation) unless a root is given.
    explicit PicturesFolderGallery(QString root = {});

    const QString& root() const { return root_; }
    void rescan();

    // The file of an indexed image; empty for any other id, so a caller's text never names a file
    // outside the gallery.
    QString imagePath(const QString& assetId);
    // The picture in the file, turned as its EXIF orientation says and scaled to fit the size;
    // a null image when it cannot be read.
    static QImage renderThumbnail(const QString& path, QSize size);
    // That picture as a JPEG of the given quality (0 to 100); none when it cannot be read.
    static std::optional<QByteArray> jpegThumbnail(const QString& path, QSize size, int quality);

    QCoro::Task<MediaAccess> requestAccess() override;
    void openAppSettings() override {} // a desktop grants the folder without asking
    void setIgnorePhotoPermissionCheck() override {}
    QCoro::Task<> clearFileCache() override;
    QCoro::Task<QList<MediaAlbum>> albums(MediaFilter filter = {}) override;
    QCoro::Task<MediaAlbum> album(QString albumId, MediaFilter filter = {}) override;
    QCoro::Task<int> assetCount(QString albumId, MediaFilter filter = {}) override;
    QCoro::Task<QList<MediaAsset>> assets(QString albumId, int start, int end, MediaFilter filter = {}) override;
    QCoro::Task<std::optional<MediaAsset>> asset(QString assetId) override;
    QCoro::Task<std::optional<QString>> originFile(QString assetId) override;
    QCoro::Task<std::optional<QString>> mediaUrl(QString assetId) override;
    QCoro::Task<std::optional<QByteArray>> thumbnail(QString assetId, int width, int height, int quality) override;

private:
    struct Index {
        QList<MediaAsset> assets; // newest first, then by id
        QStringList folderAlbums; // album ids of the sub-folders holding assets, by name
    };

    Index scan() const;
    void addFolder(const QString& relative, Index& index) const;
    const Index& index();
    MediaAlbum checkedAlbum(const QString& albumId);
    QList<MediaAsset> albumAssets(const QString& albumId, const MediaFilter& filter);
    std::optional<MediaAsset> indexedAsset(const QString& assetId);

    QString root_;
    QMutex mutex_;
    std::optional<Index> index_;
};

} // namespace tessary
