/*
 * Fetches a device asset's thumbnail asynchronously and paints it, and keeps the process-wide
 * lookup that gives an asset's backup mark. A changed property runs reload(), which clears the
 * picture and starts load(); when that ends, the image is stored and a repaint is requested.
 */
#include "browser/listing/GalleryAssetImage.h"

#include "browser/listing/DriveState.h"
#include "browser/listing/PhotoGallery.h"
#include "core/Services.h"
#include "platform/Logger.h"

#include <QPainter>
#include <QPointer>

namespace tessary {

namespace {

std::function<GalleryAssetMark(const QString&)>& markLookup()
{
    // Held in a function so that it exists on first use, whatever the order in which static
    // objects are built.
    static std::function<GalleryAssetMark(const QString&)> lookup;
    return lookup;
}

} // namespace

void setGalleryAssetMarkLookup(std::function<GalleryAssetMark(const QString& assetId)> lookup)
{
    markLookup() = std::move(lookup);
}

GalleryAssetMark galleryAssetMark(const QString& assetId)
{
    return markLookup() ? markLookup()(assetId) : GalleryAssetMark::none;
}

GalleryAssetImage::GalleryAssetImage(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void GalleryAssetImage::setServices(Services* services)
{
    if (services_ == services)
        return;
    services_ = services;
    reload();
}

void GalleryAssetImage::setAssetId(const QString& id)
{
    if (assetId_ == id)
        return;
    assetId_ = id;
    reload();
}

void GalleryAssetImage::setThumbnailSize(QSize size)
{
    if (thumbnailSize_ == size)
        return;
    thumbnailSize_ = size;
    reload();
}

QString GalleryAssetImage::markName() const
{
    switch (galleryAssetMark(assetId_)) {
    case GalleryAssetMark::uploaded: return QStringLiteral("uploaded");
    case GalleryAssetMark::candidate: return QStringLiteral("candidate");
    case GalleryAssetMark::none: break;
    }
    return {};
}

void GalleryAssetImage::reload()
{
    Q_EMIT sourceChanged();
    // The old picture goes at once, so it does not stand for the new asset while that one loads.
    image_ = QImage();
    update();
    Q_EMIT loaded();
    if (services_ && !assetId_.isEmpty())
        load(++generation_);
}

QCoro::Task<> GalleryAssetImage::load(quint64 generation)
{
    QPointer<GalleryAssetImage> self(this);
    PhotoGallery& gallery = services_->get<DriveState>().gallery();
    // Copied before the first wait, since the members can change, or the item can go, while the
    // gallery works.
    const QString id = assetId_;
    const QSize size = thumbnailSize_;
    QImage image;
    try {
        if (co_await gallery.asset(id))
            image = co_await gallery.thumbnail(id, size);
    } catch (const std::exception& error) {
        // A gallery that cannot give the asset leaves the view empty.
        instanceLogger().warning(QStringLiteral("Gallery asset ") + id + QStringLiteral(" not loaded"),
                                 QString::fromUtf8(error.what()));
    }
    // The item is checked first because generation_ is its member. A load started as 1 that ends
    // after load 2 began finds generation_ at 2 and drops its image.
    if (!self || generation != generation_)
        co_return;
    image_ = std::move(image);
    update();
    Q_EMIT loaded();
}

void GalleryAssetImage::paint(QPainter* painter)
{
    if (image_.isNull())
        return;
    // Covers the whole item and crops the overhang evenly: a 200x100 image in a 100x100 item stays
    // 200x100 and starts at x = -50, y = 0. The clip below cuts off both sides.
    const QSizeF scaled = QSizeF(image_.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
    painter->setClipRect(boundingRect());
    painter->drawImage(target, image_);
}

} // namespace tessary
