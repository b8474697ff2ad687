#include "browser/thumbnails/RemoteVideoThumbnail.h"

#include "browser/preview/PreviewCacheManager.h"
#include "browser/thumbnails/VideoStillAddress.h"
#include "platform/Logger.h"
#include "platform/VideoThumbnailService.h"

namespace tessary {

namespace {

// A 1 by 1 grey-and-alpha PNG whose one pixel has alpha 0. (The text handed down with the
// design, "...QVR42mNk+A8AAQUBAScY42Y...", filters its pixel to grey 0 with alpha 255: an
// opaque black picture, not the transparent one it is meant to be.)
const char* const transparentPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAQAAAC1HAwCAAAAC0lEQVR42mNgYAAAAAMAASsJTYQAAAAASUVORK5CYII=";

const QString pngExtension = QStringLiteral("png");

} // namespace

QCoro::Task<std::optional<QByteArray>> remoteVideoThumbnail(std::shared_ptr<PreviewCacheManager> manager,
                                                            StorageProfile profile, QByteArray address,
                                                            QString cacheKey)
{
    if (std::optional<QByteArray> cached = manager->fileBytes(cacheKey))
        co_return cached;
    std::optional<QByteArray> bytes;
    try {
        const QString video = co_await videoStillAddress(std::move(profile), std::move(address));
        const VideoThumbnailRequest request;
        bytes = co_await VideoThumbnailService::instance().thumbnail(video, request);
    } catch (const std::exception& error) {
        thumbnailFallback(*manager, QString::fromUtf8(error.what()), cacheKey);
        co_return std::nullopt;
    }
    if (!bytes)
        co_return std::nullopt;
    manager->putFile(cacheKey, *bytes, pngExtension, videoThumbnailValidityMs);
    co_return bytes;
}

void thumbnailFallback(PreviewCacheManager& manager, const QString& error, const QString& cacheKey)
{
    instanceLogger().warning(QStringLiteral("Failed generating thumbnail: ") + error + QStringLiteral(" for cacheKey: ")
                             + cacheKey);
    manager.putFile(cacheKey, QByteArray::fromBase64(transparentPng), pngExtension, videoThumbnailValidityMs);
}

} // namespace tessary
