/*
 * Serves cached pictures to QML across three kinds of thread. previewImageSource registers a
 * request and returns an address holding its token; the engine later hands that address to
 * requestImageResponse on its loader thread, which looks the request up. The manager then supplies
 * the file on the UI thread, a pool thread decodes it, and the response signals its end on its own
 * thread. The request table and each response's result are shared between threads, so each has a
 * mutex.
 */
#include "browser/preview/PreviewImageProvider.h"

#include "browser/preview/PreviewCacheManager.h"
#include "platform/Hashes.h"

#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QMutex>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickTextureFactory>
#include <QRunnable>
#include <QThreadPool>

namespace tessary {

namespace {

struct PreviewImageRequest {
    // Weak, so a registered address does not keep a replaced manager alive.
    std::weak_ptr<PreviewCacheManager> manager;
    QByteArray url;
    QString cacheKey;
};

// The requests the addresses name; read on the image loader's thread, written on the UI thread.
class PreviewImageRequests {
public:
    static PreviewImageRequests& instance()
    {
        static PreviewImageRequests requests;
        return requests;
    }

    QString put(PreviewImageRequest request, const QString& managerKey)
    {
        // The url is left out of the token, so a new url for the same key replaces the request
        // under an unchanged address. The newline keeps the two parts apart: "ab" with "c" and "a"
        // with "bc" give different tokens.
        const QString token = sha256Hex((managerKey + QLatin1Char('\n') + request.cacheKey).toUtf8()).left(40);
        QMutexLocker lock(&mutex_);
        requests_.insert(token, std::move(request));
        return token;
    }

    std::optional<PreviewImageRequest> get(const QString& token) const
    {
        QMutexLocker lock(&mutex_);
        const auto found = requests_.constFind(token);
        if (found == requests_.constEnd())
            return std::nullopt;
        // Returned as a copy, since a later put may move or replace the stored request once the
        // lock is gone.
        return *found;
    }

private:
    mutable QMutex mutex_;
    QHash<QString, PreviewImageRequest> requests_;
};

QThreadPool& decodePool()
{
    static QThreadPool pool;
    return pool;
}

QImage decodeCovering(const QString& path, const QSize& requestedSize)
{
    QImageReader reader(path);
    // The cached file may have no extension, so the format is read from its content.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize original = reader.size();
    // Covering a 100x100 request, a 4000x2000 picture is decoded at 200x100. boundedTo prevents
    // enlarging: a 50x40 picture stays 50x40. A requested size with a zero side gives the full
    // size.
    if (requestedSize.isValid() && !requestedSize.isEmpty() && original.isValid())
        reader.setScaledSize(original.scaled(requestedSize, Qt::KeepAspectRatioByExpanding).boundedTo(original));
    return reader.read();
}

// One picture: its file is fetched on the UI thread (where the managers live), then decoded on
// the pool; finished() is emitted on the response's own thread.
class PreviewImageResponse : public QQuickImageResponse, public QRunnable {
public:
    // The pool would otherwise delete the response after run(), although the engine owns it.
    explicit PreviewImageResponse(QSize requestedSize) : requestedSize_(requestedSize) { setAutoDelete(false); }

    QQuickTextureFactory* textureFactory() const override
    {
        QMutexLocker lock(&mutex_);
        return QQuickTextureFactory::textureFactoryForImage(image_);
    }
    QString errorString() const override
    {
        QMutexLocker lock(&mutex_);
        return error_;
    }

    void decode(QString path)
    {
        // Set before the pool starts, so run() can read it without the mutex.
        path_ = std::move(path);
        decodePool().start(this);
    }

    void fail(const QString& error)
    {
        {
            QMutexLocker lock(&mutex_);
            error_ = error;
        }
        finish();
    }

    void run() override
    {
        QImage image = decodeCovering(path_, requestedSize_);
        QMutexLocker lock(&mutex_);
        if (image.isNull())
            error_ = QStringLiteral("The picture cannot be read");
        image_ = std::move(image);
        // Released before finish(), since the engine may delete the response, mutex included, as
        // soon as the signal arrives.
        lock.unlock();
        finish();
    }

private:
    // The engine deletes a response once it has finished, never before, so it is still there.
    void finish() { QMetaObject::invokeMethod(this, [this] { Q_EMIT finished(); }, Qt::QueuedConnection); }

    QSize requestedSize_;
    QString path_;
    mutable QMutex mutex_;
    QImage image_;
    QString error_;
};

// The manager and the request are taken by value, so they live in the coroutine across the await.
// A failed download ends in fail(), so the engine still gets its finished signal.
QCoro::Task<> fetchFor(PreviewImageResponse* response, std::shared_ptr<PreviewCacheManager> manager,
                       PreviewImageRequest request)
{
    try {
        QString path = co_await manager->file(request.url, request.cacheKey);
        response->decode(std::move(path));
    } catch (const std::exception& error) {
        response->fail(QString::fromUtf8(error.what()));
    }
}

} // namespace

void PreviewImageProvider::installOn(QQmlEngine& engine)
{
    if (!engine.imageProvider(providerName))
        engine.addImageProvider(providerName, new PreviewImageProvider);
}

QQuickImageResponse* PreviewImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize)
{
    auto* response = new PreviewImageResponse(requestedSize);
    // The id is "<generation>/<token>", and only the part after the first slash is looked up; the
    // generation merely makes the address new.
    const std::optional<PreviewImageRequest> request = PreviewImageRequests::instance().get(id.section(QLatin1Char('/'), 1));
    std::shared_ptr<PreviewCacheManager> manager = request ? request->manager.lock() : nullptr;
    if (!manager) {
        // The finished signal is queued, so it comes after this method has returned the response
        // and the engine can connect to it.
        response->fail(QStringLiteral("No such picture"));
        return response;
    }
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [response, manager, request] { fetchFor(response, manager, *request); }, Qt::QueuedConnection);
    return response;
}

QUrl previewImageSource(const std::shared_ptr<PreviewCacheManager>& manager, const QByteArray& url,
                        const QString& cacheKey)
{
    const QString token = PreviewImageRequests::instance().put({manager, url, cacheKey}, manager->key());
    return QUrl(QStringLiteral("image://%1/%2/%3")
                    .arg(PreviewImageProvider::providerName)
                    .arg(PreviewCacheGeneration::instance().value())
                    .arg(token));
}

} // namespace tessary
