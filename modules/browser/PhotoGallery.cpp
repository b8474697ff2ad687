/*
 * Answers every gallery request with NotAvailableYetError, under one shared operation name. The
 * queries are coroutines and deliver the error when their task is awaited.
 */
#include "browser/PhotoGallery.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

namespace {

const QString galleryOperation = QStringLiteral("The device photo gallery");

} // namespace

QCoro::Task<GalleryAccess> UnbuiltPhotoGallery::requestAccess()
{
    throw NotAvailableYetError(galleryOperation);
    // Not reached, but without a co_return the exception would leave the call itself instead of
    // the task.
    co_return GalleryAccess::denied;
}

QCoro::Task<QList<GalleryAlbum>> UnbuiltPhotoGallery::albums()
{
    throw NotAvailableYetError(galleryOperation);
    co_return {};
}

QCoro::Task<QList<GalleryAsset>> UnbuiltPhotoGallery::assets(QString, int)
{
    throw NotAvailableYetError(galleryOperation);
    co_return {};
}

void UnbuiltPhotoGallery::openAppSettings()
{
    // No coroutine here, so the exception comes straight out of the call.
    throw NotAvailableYetError(galleryOperation);
}

QCoro::Task<std::optional<GalleryAsset>> UnbuiltPhotoGallery::asset(QString)
{
    throw NotAvailableYetError(galleryOperation);
    co_return std::nullopt;
}

QCoro::Task<QImage> UnbuiltPhotoGallery::thumbnail(QString, QSize)
{
    throw NotAvailableYetError(galleryOperation);
    co_return QImage();
}

} // namespace tessary
