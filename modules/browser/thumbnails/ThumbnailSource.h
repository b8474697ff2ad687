#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include "storage/StorageProfile.h"

#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

class Services;
class DriveState;
struct RemoteEntry;

// What an entry's thumbnail view (ThumbnailView.qml) shows, first match wins:
//  - an SVG (the id's extension, lower-cased): the offline copy in an offline location, else the
//    entry's address as it is (not decrypted); kind "svg";
//  - a video: a still from the platform's video thumbnail service, of the offline copy or through
//    the cache (kind "image" once it arrives, "placeholder" before and when there is none);
//  - anything else: the offline copy (kind "image"), else the picture through the decrypting
//    preview cache of the location's profile (kind "image", cover, fading in); with no profile
//    the WARNING "Empty credentials when fetching thumbnail." and kind "empty".
// In an offline location without a complete copy, and when the address cannot be made, kind
// "default" (the default picture). It follows the entry's location, the active profile and the
// cache's generation.
class ThumbnailSource : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* services READ services WRITE setServices NOTIFY inputChanged)
    Q_PROPERTY(QString entryId READ entryId WRITE setEntryId NOTIFY inputChanged)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QUrl source READ source NOTIFY changed)
    // Network pictures fill their box (cover) and fade in; local ones fit it.
    Q_PROPERTY(bool network READ network NOTIFY changed)
public:
    explicit ThumbnailSource(QObject* parent = nullptr);

    QObject* services() const;
    void setServices(QObject* services);
    const QString& entryId() const { return entryId_; }
    void setEntryId(const QString& id);
    const QString& kind() const { return kind_; }
    const QUrl& source() const { return source_; }
    bool network() const { return network_; }

    // The extension that picks the SVG path: after the id's last ".", leading dots removed,
    // lower-cased.
    static QString extensionOf(const QString& id);

Q_SIGNALS:
    void inputChanged();
    void changed();

private:
    // What decides the view; the view is built again only when it changes (a presigned
    // address differs at every signing, so it is not part of it).
    struct Situation {
        std::optional<StorageProfile> profile;
        bool offlineLocation = false;
        std::optional<QString> offlineFile;
        QString cacheKey;
        QString identity;
    };

    void rebuild();
    Situation situation(const RemoteEntry& entry) const;
    void build(const RemoteEntry& entry, const Situation& situation);
    void buildVideo(const RemoteEntry& entry, const Situation& situation);
    std::optional<RemoteEntry> entry() const;
    void show(const QString& kind, const QUrl& source = {}, bool network = false);
    QCoro::Task<> loadVideoStill(quint64 build, std::optional<QString> offlineFile,
                                 std::optional<StorageProfile> profile, QByteArray address, QString cacheKey);

    QPointer<Services> services_;
    DriveState* driveState_ = nullptr;
    QString entryId_;
    QString kind_;
    QUrl source_;
    bool network_ = false;
    quint64 build_ = 0;
    std::optional<QString> identity_;
    QList<QMetaObject::Connection> connections_;
};

} // namespace tessary
