#pragma once

#include "storage/StorageProfile.h"

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace tessary {

class PreviewCacheManager;

// A still of the video at address, as PNG bytes: the manager's cached file of the key when it
// has one, else made by the platform's video thumbnail service (PNG, 128 wide, at 0 ms, quality
// 75) from videoStillAddress (decrypted on the way for an encrypted object of the profile) and
// cached under the key as "png" for 30 days. A failing service or address leaves
// thumbnailFallback's transparent picture in the cache and gives nothing; a service with no
// answer gives nothing.
QCoro::Task<std::optional<QByteArray>> remoteVideoThumbnail(std::shared_ptr<PreviewCacheManager> manager,
                                                            StorageProfile profile, QByteArray address,
                                                            QString cacheKey);

// Logs the WARNING "Failed generating thumbnail: <error> for cacheKey: <key>" and caches a 1 by 1
// transparent PNG under the key for 30 days, so the video is not asked for again meanwhile.
void thumbnailFallback(PreviewCacheManager& manager, const QString& error, const QString& cacheKey);

// How long a video thumbnail stays cached.
inline constexpr qint64 videoThumbnailValidityMs = qint64(30) * 24 * 60 * 60 * 1000;

} // namespace tessary
