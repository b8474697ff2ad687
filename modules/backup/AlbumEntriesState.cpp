/*
 * Turns the browser state's albums into rows for QML and carries the user's choice back. No album
 * data is kept here: albums() rebuilds its rows from the DriveState on each read. The selection
 * links the two screens, as chooseAlbum() stores it before pushing the route and open() reads it
 * to build the location.
 */
#include "backup/AlbumEntriesState.h"

#include "backup/BackupService.h"
#include "browser/listing/DriveState.h"
#include "browser/listing/Location.h"
#include "core/CrashReporter.h"
#include "core/Router.h"

#include <cstdio>

namespace tessary {

namespace {

QString kindName(DeviceAlbumKind kind)
{
    switch (kind) {
    case DeviceAlbumKind::image: return QStringLiteral("image");
    case DeviceAlbumKind::video: return QStringLiteral("video");
    case DeviceAlbumKind::audio: return QStringLiteral("audio");
    }
    return QString();
}

} // namespace

AlbumEntriesState::AlbumEntriesState(DriveState& drive, BackupService& backup, QObject* parent)
    : QObject(parent), drive_(drive), backup_(backup)
{
    connect(&drive_, &DriveState::changed, this, &AlbumEntriesState::changed);
}

QVariantList AlbumEntriesState::albums() const
{
    QVariantList rows;
    // An album named Camera with 12 assets gets the label "Camera (12)".
    for (const DeviceAlbum& album : drive_.albumsInOrder())
        rows.append(QVariantMap{{QStringLiteral("id"), album.id},
                                {QStringLiteral("label"), QStringLiteral("%1 (%2)").arg(album.name).arg(album.assetCount)},
                                {QStringLiteral("kind"), kindName(album.kind)}});
    return rows;
}

void AlbumEntriesState::open()
{
    std::printf("useEffect() - AlbumEntriesScreen\n");
    std::fflush(stdout);
    // Not awaited, so the location below opens without waiting for the refresh to finish.
    startReported(QStringLiteral("Backup refresh"), backup_.refreshBackupInfo());
    Location location;
    initDeviceAlbumsLocation(location, drive_.selectedAlbum());
    drive_.openLocation(std::move(location));
}

void AlbumEntriesState::chooseAlbum(const QString& id)
{
    // An id that is no longer among the albums changes neither the selection nor the route.
    if (!drive_.albums().contains(id))
        return;
    drive_.setSelectedAlbum(drive_.albums().value(id));
    if (Router* router = ActiveRouter::instance().router())
        router->pushNamed(QStringLiteral("albumEntries"));
}

} // namespace tessary
