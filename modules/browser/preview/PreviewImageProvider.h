#pragma once

#include <QByteArray>
#include <QQuickAsyncImageProvider>
#include <QString>
#include <QUrl>
#include <memory>

class QQmlEngine;

namespace tessary {

class PreviewCacheManager;

// The QML image provider "previewcache": shows the files of the preview caches, downloading
// (and decrypting) what is missing or stale through their manager. An address is
// "image://previewcache/<generation>/<token>", the token naming a request registered by
// previewImageSource: the manager, the address to download from and the cache key. Files are
// decoded on threads of the provider's own, scaled to cover the requested size; a failure fails
// the image (the view shows its default picture).
class PreviewImageProvider : public QQuickAsyncImageProvider {
public:
    static inline const QString providerName = QStringLiteral("previewcache");

    // Installs the provider on the engine (which owns it); once per engine.
    static void installOn(QQmlEngine& engine);

    QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;
};

// The address of the key's picture in the manager's cache, downloaded from url when needed (an
// empty url: only what the cache holds). The same manager and key give the same address until
// the cache generation rises; the latest url is the one used.
QUrl previewImageSource(const std::shared_ptr<PreviewCacheManager>& manager, const QByteArray& url,
                        const QString& cacheKey);

} // namespace tessary
