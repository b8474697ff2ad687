#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

namespace tessary {

class BackupService;

// The state behind the album preview (QML "BackupAlbumPreviewState" of "Tessary.Backup"): the
// album's name and every asset of it under the gallery's default filter. Made by BackupScreens;
// the screen hands it the album's id and calls open() once; the thumbnails themselves come from
// the gallery's image provider.
//
// An album the gallery no longer has leaves the grid empty and shows an error toast.
class BackupAlbumPreviewState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString albumId READ albumId WRITE setAlbumId NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QStringList assetIds READ assetIds NOTIFY changed)

public:
    explicit BackupAlbumPreviewState(BackupService& service, QObject* parent = nullptr);

    const QString& albumId() const { return albumId_; }
    void setAlbumId(const QString& id);
    const QString& name() const { return name_; }
    const QStringList& assetIds() const { return assetIds_; }

    Q_INVOKABLE void open();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> load();

    BackupService& service_;
    QString albumId_;
    QString name_;
    QStringList assetIds_;
};

} // namespace tessary
