#pragma once

#include <QObject>
#include <QPointer>
#include <QVariantList>

namespace tessary {

class BackupService;
class DriveState;
class Services;

// The state behind the album screen (QML "AlbumEntriesState" of "Tessary.Backup"): the device
// albums of the browser state for the album list, and the screen's opening of the current
// album. The screen hands it the provider tree and the backup service.
class AlbumEntriesState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QObject* backupService READ backupServiceObject WRITE setBackupService NOTIFY servicesChanged)
    // One map per album of the browser state, in the gallery's order: id, label (name and count),
    // kind ("image", "video" or "audio").
    Q_PROPERTY(QVariantList albums READ albums NOTIFY changed)

public:
    explicit AlbumEntriesState(QObject* parent = nullptr);

    QObject* services() const;
    void setServices(QObject* services);
    QObject* backupServiceObject() const;
    void setBackupService(QObject* service);
    QVariantList albums() const;

    // The screen's first show: the print, the backup refresh, and the current album's location
    // opened in the browser state ("All" without a current album).
    Q_INVOKABLE void open();
    // A row of the album list: the album becomes the current one and its screen is pushed.
    Q_INVOKABLE void chooseAlbum(const QString& id);

Q_SIGNALS:
    void servicesChanged();
    void changed();

private:
    DriveState* driveState() const;

    QPointer<Services> services_;
    QPointer<BackupService> backup_;
};

} // namespace tessary
