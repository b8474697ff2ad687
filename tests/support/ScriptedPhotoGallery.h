#pragma once

#include "browser/PhotoGallery.h"

#include <QHash>

namespace tessary::test {

// A gallery whose access answer, albums and assets a test sets; it counts the settings pages it
// was asked to open and records the asset requests.
class ScriptedPhotoGallery : public PhotoGallery {
public:
    QCoro::Task<GalleryAccess> requestAccess() override { co_return access; }
    QCoro::Task<QList<GalleryAlbum>> albums() override { co_return albumList; }
    QCoro::Task<QList<GalleryAsset>> assets(QString albumId, int count) override
    {
        assetRequests.append({albumId, count});
        co_return assetsByAlbum.value(albumId).mid(0, count);
    }
    void openAppSettings() override { ++settingsOpened; }

    GalleryAccess access = GalleryAccess::granted;
    QList<GalleryAlbum> albumList;
    QHash<QString, QList<GalleryAsset>> assetsByAlbum;
    QList<QPair<QString, int>> assetRequests;
    int settingsOpened = 0;
};

} // namespace tessary::test
