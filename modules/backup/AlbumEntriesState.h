#pragma once

#include <QObject>
#include <QVariantList>

namespace tessary {

class BackupService;
class DriveState;

// The state behind the album screen (QML "AlbumEntriesState" of "Tessary.Backup"): the device
// albums of the browser state for the album list, and the screen's opening of the current
// album. Made by BackupScreens.
class AlbumEntriesState : public QObject {
    Q_OBJECT
    // One map per album of the browser state, in the gallery's order: id, label (name and count),
    // kind ("image", "video" or "audio").
    Q_PROPERTY(QVariantList albums READ albums NOTIFY changed)

public:
    AlbumEntriesState(DriveState& drive, BackupService& backup, QObject* parent = nullptr);

    QVariantList albums() const;

    // The screen's first show: the print, the backup refresh, and the current album's location
    // opened in the browser state ("All" without a current album).
    Q_INVOKABLE void open();
    // A row of the album list: the album becomes the current one and its screen is pushed.
    Q_INVOKABLE void chooseAlbum(const QString& id);

Q_SIGNALS:
    void changed();

private:
    DriveState& drive_;
    BackupService& backup_;
};

} // namespace tessary
