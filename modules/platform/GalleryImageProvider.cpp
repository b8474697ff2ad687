#include "platform/GalleryImageProvider.h"

#include "platform/PicturesFolderGallery.h"

#include <QQuickTextureFactory>
#include <QRunnable>
#include <QUrl>

namespace tessary {

namespace {

const QSize defaultThumbnailSize(200, 200);

// One thumbnail: read and scaled on the pool, handed to the engine by finished().
class ThumbnailResponse : public QQuickImageResponse, public QRunnable {
public:
    ThumbnailResponse(QString path, QSize size) : path_(std::move(path)), size_(size) { setAutoDelete(false); }

    QQuickTextureFactory* textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(image_); }
    QString errorString() const override { return error_; }

    void run() override
    {
        if (path_.isEmpty())
            error_ = QStringLiteral("No such picture in the gallery");
        else
            image_ = PicturesFolderGallery::renderThumbnail(path_, size_);
        if (error_.isEmpty() && image_.isNull())
            error_ = QStringLiteral("The picture cannot be read");
        // Signalled from the response's own thread, after its receivers were connected: the
        // engine connects only once requestImageResponse has returned.
        QMetaObject::invokeMethod(this, [this] { Q_EMIT finished(); }, Qt::QueuedConnection);
    }

private:
    QString path_;
    QSize size_;
    QImage image_;
    QString error_;
};

} // namespace

GalleryImageProvider::GalleryImageProvider(PicturesFolderGallery& gallery) : gallery_(gallery) {}

// The engine deletes the provider; thumbnails still rendering finish first.
GalleryImageProvider::~GalleryImageProvider()
{
    pool_.waitForDone();
}

QQuickImageResponse* GalleryImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    const QString assetId = QUrl::fromPercentEncoding(id.toUtf8());
    auto* response = new ThumbnailResponse(gallery_.imagePath(assetId),
                                           requestedSize.isValid() ? requestedSize : defaultThumbnailSize);
    pool_.start(response);
    return response;
}

} // namespace tessary
