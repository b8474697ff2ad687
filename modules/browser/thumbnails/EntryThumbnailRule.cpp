/*
 * Decides by location, type and versioning, in that order, whether an entry shows its gallery
 * asset, a file-type icon or a drawn thumbnail; the function keeps no state.
 */
#include "browser/thumbnails/EntryThumbnailRule.h"

#include "platform/Platform.h"

namespace tessary {

EntryThumbnailKind entryThumbnailKind(std::optional<LocationKind> location, const QString& type,
                                      std::optional<bool> supportVersioning)
{
    // An absent location compares unequal to every kind, so it falls through here and also counts
    // as outside the trash.
    if (location == LocationKind::DeviceAlbumsLocation)
        return EntryThumbnailKind::galleryAsset;
    const bool drawable = type == QLatin1String("image")
        || (type == QLatin1String("video") && Platform::drawsVideoThumbnails());
    if (!drawable)
        return EntryThumbnailKind::fileTypeIcon;
    const bool inTrash = location == LocationKind::TrashRootLocation || location == LocationKind::TrashFolderLocation;
    // A versioned trash lists delete markers, whose objects have no content to draw.
    if (inTrash && supportVersioning.value_or(true))
        return EntryThumbnailKind::fileTypeIcon;
    return EntryThumbnailKind::thumbnail;
}

} // namespace tessary
