#pragma once

#include <QQuickAsyncImageProvider>
#include <QThreadPool>

namespace tessary {

class PicturesFolderGallery;

// The QML image provider "gallery": "image://gallery/<asset id>" shows the asset's thumbnail,
// rendered on a thread of its own pool rather than the UI thread. An id must be percent-encoded
// (encodeURIComponent); ids the gallery's index does not hold, videos and unreadable files fail
// the image. Without a source size the thumbnail is 200 by 200 pixels, the gallery tiles' size.
// "image://gallery/<asset id>?quality=<0 to 100>" shows the picture as the gallery's JPEG
// thumbnail of that quality holds it (MediaGallery::thumbnail), for screens that ask a quality.
class GalleryImageProvider : public QQuickAsyncImageProvider {
public:
    static inline const QString providerName = QStringLiteral("gallery");

    explicit GalleryImageProvider(PicturesFolderGallery& gallery);
    ~GalleryImageProvider() override;

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;

private:
    PicturesFolderGallery& gallery_;
    QThreadPool pool_;
};

} // namespace tessary
