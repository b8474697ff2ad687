#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

namespace tessary {

class BackupService;

// The state behind the album preview (QML "BackupAlbumPreviewState" of "Tessary.Backup"): the
// album's name and every asset of it under the gallery's default filter. The screen hands it the
// backup service and the album's id and calls open() once; the thumbnails themselves come from
// the gallery's image provider.
//
// An album the gallery no longer has leaves the grid empty and shows an error toast.
class BackupAlbumPreviewState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* backupService READ backupServiceObject WRITE setBackupService NOTIFY changed)
    Q_PROPERTY(QString albumId READ albumId WRITE setAlbumId NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QStringList assetIds READ assetIds NOTIFY changed)

public:
    explicit BackupAlbumPreviewState(QObject* parent = nullptr);

    QObject* backupServiceObject() const;
    void setBackupService(QObject* service);
    const QString& albumId() const { return albumId_; }
    void setAlbumId(const QString& id);
    const QString& name() const { return name_; }
    const QStringList& assetIds() const { return assetIds_; }

    Q_INVOKABLE void open();

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> load();

    QPointer<BackupService> service_;
    QString albumId_;
    QString name_;
    QStringList assetIds_;
};

} // namespace tessary
