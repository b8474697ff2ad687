#include "backup/AlbumEntriesState.h"

#include "backup/BackupService.h"
#include "browser/listing/DriveState.h"
#include "browser/listing/Location.h"
#include "core/CrashReporter.h"
#include "core/Router.h"
#include "core/Services.h"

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

AlbumEntriesState::AlbumEntriesState(QObject* parent) : QObject(parent) {}

QObject* AlbumEntriesState::services() const { return services_; }
QObject* AlbumEntriesState::backupServiceObject() const { return backup_; }

void AlbumEntriesState::setServices(QObject* services)
{
    if (services_ == services)
        return;
    if (DriveState* drive = driveState())
        disconnect(drive, nullptr, this, nullptr);
    // Anything but the provider tree leaves the screen empty (a screen built outside the app).
    services_ = qobject_cast<Services*>(services);
    if (DriveState* drive = driveState())
        connect(drive, &DriveState::changed, this, &AlbumEntriesState::changed);
    Q_EMIT servicesChanged();
    Q_EMIT changed();
}

void AlbumEntriesState::setBackupService(QObject* service)
{
    if (backup_ == service)
        return;
    backup_ = qobject_cast<BackupService*>(service);
    Q_EMIT servicesChanged();
}

DriveState* AlbumEntriesState::driveState() const { return services_ ? &services_->get<DriveState>() : nullptr; }

QVariantList AlbumEntriesState::albums() const
{
    QVariantList rows;
    if (DriveState* drive = driveState())
        for (const DeviceAlbum& album : drive->albumsInOrder())
            rows.append(QVariantMap{{QStringLiteral("id"), album.id},
                                    {QStringLiteral("label"), QStringLiteral("%1 (%2)").arg(album.name).arg(album.assetCount)},
                                    {QStringLiteral("kind"), kindName(album.kind)}});
    return rows;
}

void AlbumEntriesState::open()
{
    std::printf("useEffect() - AlbumEntriesScreen\n");
    std::fflush(stdout);
    if (backup_)
        startReported(QStringLiteral("Backup refresh"), backup_->refreshBackupInfo());
    DriveState* drive = driveState();
    if (!drive)
        return;
    Location location;
    initDeviceAlbumsLocation(location, drive->selectedAlbum());
    drive->openLocation(std::move(location));
}

void AlbumEntriesState::chooseAlbum(const QString& id)
{
    DriveState* drive = driveState();
    if (!drive || !drive->albums().contains(id))
        return;
    drive->setSelectedAlbum(drive->albums().value(id));
    if (Router* router = ActiveRouter::instance().router())
        router->pushNamed(QStringLiteral("albumEntries"));
}

} // namespace tessary
