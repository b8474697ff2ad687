#include "platform/GalleryImageProvider.h"

#include "platform/PicturesFolderGallery.h"

#include <QQuickTextureFactory>
#include <QRunnable>
#include <QUrl>
#include <QUrlQuery>
#include <optional>

namespace tessary {

namespace {

const QSize defaultThumbnailSize(200, 200);

// The picture at path fitted into size; with a quality, as the JPEG of that quality decodes, the
// same picture a gallery thumbnail of that quality holds.
QImage thumbnailImage(const QString& path, QSize size, std::optional<int> quality)
{
    if (!quality)
        return PicturesFolderGallery::renderThumbnail(path, size);
    const std::optional<QByteArray> jpeg = PicturesFolderGallery::jpegThumbnail(path, size, *quality);
    return jpeg ? QImage::fromData(*jpeg, "JPG") : QImage();
}

// The quality of "<id>?quality=<0 to 100>"; none without one or with any other query.
std::optional<int> requestedQuality(const QString& query)
{
    const QUrlQuery fields(query);
    bool isNumber = false;
    const int quality = fields.queryItemValue(QStringLiteral("quality")).toInt(&isNumber);
    if (!isNumber || quality < 0 || quality > 100)
        return std::nullopt;
    return quality;
}

// One thumbnail: read and scaled on the pool, handed to the engine by finished().
class ThumbnailResponse : public QQuickImageResponse, public QRunnable {
public:
    ThumbnailResponse(QString path, QSize size, std::optional<int> quality)
        : path_(std::move(path)), size_(size), quality_(quality)
    {
        setAutoDelete(false);
    }

    QQuickTextureFactory* textureFactory() const override { return QQuickTextureFactory::textureFactoryForImage(image_); }
    QString errorString() const override { return error_; }

    void run() override
    {
        if (path_.isEmpty())
            error_ = QStringLiteral("No such picture in the gallery");
        else
            image_ = thumbnailImage(path_, size_, quality_);
        if (error_.isEmpty() && image_.isNull())
            error_ = QStringLiteral("The picture cannot be read");
        // Signalled from the response's own thread, after its receivers were connected: the
        // engine connects only once requestImageResponse has returned.
        QMetaObject::invokeMethod(this, [this] { Q_EMIT finished(); }, Qt::QueuedConnection);
    }

private:
    QString path_;
    QSize size_;
    std::optional<int> quality_;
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
    // A "?" of the asset id itself is percent-encoded: the first one left starts the query.
    const QString assetId = QUrl::fromPercentEncoding(id.section(u'?', 0, 0).toUtf8());
    auto* response = new ThumbnailResponse(gallery_.imagePath(assetId),
                                           requestedSize.isValid() ? requestedSize : defaultThumbnailSize,
                                           requestedQuality(id.section(u'?', 1)));
    pool_.start(response);
    return response;
}

} // namespace tessary
