#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

class BackupService;

// What one album card of the album selection page asks the gallery (QML "BackupAlbumCardState"
// of "Tessary.Backup"): the album's asset count and the asset its picture shows. The card hands
// it the backup service and the album's id; the answers follow without blocking the card, which
// reads "0" until then.
//
// The picture is the album's first asset, drawn by the gallery's image provider off the UI
// thread; an album whose thumbnail the album load found none for has no picture asset.
class BackupAlbumCardState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* backupService READ backupServiceObject WRITE setBackupService NOTIFY sourceChanged)
    Q_PROPERTY(QString albumId READ albumId WRITE setAlbumId NOTIFY sourceChanged)
    // -1 until the gallery answered.
    Q_PROPERTY(int assetCount READ assetCount NOTIFY changed)
    // "" while unknown and for an album without a thumbnail.
    Q_PROPERTY(QString coverAssetId READ coverAssetId NOTIFY changed)

public:
    explicit BackupAlbumCardState(QObject* parent = nullptr);

    QObject* backupServiceObject() const;
    void setBackupService(QObject* service);
    const QString& albumId() const { return albumId_; }
    void setAlbumId(const QString& id);
    int assetCount() const { return assetCount_; }
    const QString& coverAssetId() const { return coverAssetId_; }

Q_SIGNALS:
    void sourceChanged();
    void changed();

private:
    void reload();
    QCoro::Task<> load(quint64 generation);

    QPointer<BackupService> service_;
    QString albumId_;
    int assetCount_ = -1;
    QString coverAssetId_;
    quint64 generation_ = 0;
};

} // namespace tessary
