/*
 * Looks up one album's asset count and cover asset after an id change, publishing a reset state
 * first and the answers later from a coroutine. The generation number handed to each lookup
 * decides, on resumption, whether its answer still counts.
 */
#include "backup/BackupAlbumCardState.h"

#include "backup/BackupService.h"
#include "platform/Logger.h"
#include "platform/MediaGallery.h"

#include <QPointer>

namespace tessary {

BackupAlbumCardState::BackupAlbumCardState(BackupService& service, QObject* parent)
    : QObject(parent), service_(service)
{
}

void BackupAlbumCardState::setAlbumId(const QString& id)
{
    if (albumId_ == id)
        return;
    albumId_ = id;
    reload();
}

void BackupAlbumCardState::reload()
{
    Q_EMIT sourceChanged();
    assetCount_ = -1;
    coverAssetId_.clear();
    Q_EMIT changed();
    if (!albumId_.isEmpty())
        load(++generation_);
}

QCoro::Task<> BackupAlbumCardState::load(quint64 generation)
{
    QPointer<BackupAlbumCardState> self(this);
    MediaGallery& gallery = service_.gallery();
    // Taken as a local because albumId_ must not be read after a co_await, when the card may be
    // gone.
    const QString id = albumId_;
    bool hasThumbnail = false;
    for (const AvailableAlbum& album : service_.state().availableAlbums) {
        if (album.id == id)
            hasThumbnail = album.thumbnailData.has_value();
    }
    int count = -1;
    QString cover;
    try {
        count = co_await gallery.assetCount(id);
        if (hasThumbnail) {
            const QList<MediaAsset> first = co_await gallery.assets(id, 0, 1);
            if (!first.isEmpty())
                cover = first.front().id;
        }
    } catch (const std::exception& error) {
        // An album gone from the device keeps the card's "0" and the logo.
        Logger(QStringLiteral("Backup")).warning("Album " + id + " not looked up", QString::fromUtf8(error.what()));
    }
    // The self test must come first, since generation_ can be read only on a live object. With ids
    // A then B set quickly, A's lookup holds 1 while generation_ is 2, so its late answer is
    // dropped.
    if (!self || generation != generation_)
        co_return;
    assetCount_ = count;
    coverAssetId_ = cover;
    Q_EMIT changed();
}

} // namespace tessary
