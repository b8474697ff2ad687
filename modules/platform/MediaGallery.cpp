/*
 * Tests assets against an inclusive range of creation times, where an unset bound passes every
 * date, and words the unavailable-album error.
 */
#include "platform/MediaGallery.h"

namespace tessary {

bool MediaFilter::admits(const MediaAsset& asset) const
{
    return (!createdFrom || asset.createdAt >= *createdFrom) && (!createdTo || asset.createdAt <= *createdTo);
}

MediaAlbumUnavailableError::MediaAlbumUnavailableError(const QString& albumId)
    : std::runtime_error(("The album is no longer on the device: " + albumId).toStdString())
{
}

} // namespace tessary
