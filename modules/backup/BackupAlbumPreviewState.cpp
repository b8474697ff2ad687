/*
 * Loads an album's name and asset ids in one coroutine when open() is called; setting the id alone
 * starts nothing, so it has to be set before.
 */
#include "backup/BackupAlbumPreviewState.h"

#include "backup/BackupService.h"
#include "core/Feedback.h"
#include "platform/Logger.h"
#include "platform/MediaGallery.h"

#include <QPointer>

namespace tessary {

BackupAlbumPreviewState::BackupAlbumPreviewState(BackupService& service, QObject* parent)
    : QObject(parent), service_(service)
{
}

void BackupAlbumPreviewState::setAlbumId(const QString& id)
{
    albumId_ = id;
    Q_EMIT changed();
}

void BackupAlbumPreviewState::open()
{
    load();
}

QCoro::Task<> BackupAlbumPreviewState::load()
{
    QPointer<BackupAlbumPreviewState> self(this);
    MediaGallery& gallery = service_.gallery();
    const QString id = albumId_;
    try {
        const MediaAlbum album = co_await gallery.album(id);
        const int count = co_await gallery.assetCount(id);
        // The count becomes the page size, so one call from offset 0 asks for the whole album.
        const QList<MediaAsset> assets = co_await gallery.assets(id, 0, count);
        if (!self)
            co_return;
        // Members change only after all three lookups succeed, so a throw leaves the former name
        // and ids in place; the catch block reads locals alone and works without the object.
        name_ = album.name;
        assetIds_.clear();
        for (const MediaAsset& asset : assets)
            assetIds_.append(asset.id);
        Q_EMIT changed();
    } catch (const std::exception& error) {
        const QString message = QString::fromUtf8(error.what());
        Logger(QStringLiteral("Backup")).warning("Album " + id + " not previewed", message);
        showErrorToast(message);
    }
}

} // namespace tessary
