#pragma once

#include "core/Services.h"

#include <QImage>
#include <QPointer>
#include <QQuickPaintedItem>
#include <QSize>
#include <QString>
#include <functional>
#include <QCoro/QCoroTask>

namespace tessary {

// The backup mark of a device asset: already uploaded, chosen for backup, or neither.
enum class GalleryAssetMark { none, uploaded, candidate };

// The backup state lives above the browser: start-up installs how to ask it for an asset's mark.
// Without a lookup no asset carries a mark.
void setGalleryAssetMarkLookup(std::function<GalleryAssetMark(const QString& assetId)> lookup);
GalleryAssetMark galleryAssetMark(const QString& assetId);

// A device asset's own thumbnail from the browser state's photo gallery, drawn to fit the item.
// An asset the gallery does not have, or a request that fails, leaves it empty (hasAsset false).
class GalleryAssetImage : public QQuickPaintedItem {
    Q_OBJECT
    Q_PROPERTY(tessary::Services* services READ services WRITE setServices NOTIFY sourceChanged)
    Q_PROPERTY(QString assetId READ assetId WRITE setAssetId NOTIFY sourceChanged)
    Q_PROPERTY(QSize thumbnailSize READ thumbnailSize WRITE setThumbnailSize NOTIFY sourceChanged)
    Q_PROPERTY(bool hasAsset READ hasAsset NOTIFY loaded)
    // "uploaded", "candidate" or "".
    Q_PROPERTY(QString mark READ markName NOTIFY sourceChanged)
public:
    explicit GalleryAssetImage(QQuickItem* parent = nullptr);

    Services* services() const { return services_; }
    void setServices(Services* services);
    const QString& assetId() const { return assetId_; }
    void setAssetId(const QString& id);
    QSize thumbnailSize() const { return thumbnailSize_; }
    void setThumbnailSize(QSize size);
    bool hasAsset() const { return !image_.isNull(); }
    QString markName() const;

    void paint(QPainter* painter) override;

Q_SIGNALS:
    void sourceChanged();
    void loaded();

private:
    void reload();
    QCoro::Task<> load(quint64 generation);

    QPointer<Services> services_;
    QString assetId_;
    QSize thumbnailSize_{200, 200};
    QImage image_;
    quint64 generation_ = 0;
};

} // namespace tessary
