#pragma once

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

class BackupService;

// What one album card of the album selection page asks the gallery (QML "BackupAlbumCardState"
// of "Tessary.Backup"): the album's asset count and the asset its picture shows. Made by
// BackupScreens; the card hands it the album's id, and the answers follow without blocking the
// card, which reads "0" until then.
//
// The picture is the album's first asset, drawn by the gallery's image provider off the UI
// thread; an album whose thumbnail the album load found none for has no picture asset.
class BackupAlbumCardState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString albumId READ albumId WRITE setAlbumId NOTIFY sourceChanged)
    // -1 until the gallery answered.
    Q_PROPERTY(int assetCount READ assetCount NOTIFY changed)
    // "" while unknown and for an album without a thumbnail.
    Q_PROPERTY(QString coverAssetId READ coverAssetId NOTIFY changed)

public:
    explicit BackupAlbumCardState(BackupService& service, QObject* parent = nullptr);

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

    BackupService& service_;
    QString albumId_;
    int assetCount_ = -1;
    QString coverAssetId_;
    quint64 generation_ = 0;
};

} // namespace tessary
