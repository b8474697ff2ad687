#pragma once

#include "browser/listing/Location.h"

#include <QString>
#include <optional>

namespace tessary {

// What stands for an entry in its tile or row.
enum class EntryThumbnailKind {
    galleryAsset, // the device asset's own thumbnail with its backup mark (the albums location)
    fileTypeIcon, // the file-type icon
    thumbnail,    // the decrypting thumbnail, with the file-type icon as placeholder
};

// Picks the view for an entry of the type in a location of the kind; supportVersioning is the
// active profile's (absent counts as true). Images get a thumbnail everywhere, videos only where
// the platform draws video thumbnails; the trash of a versioned bucket shows icons only.
EntryThumbnailKind entryThumbnailKind(std::optional<LocationKind> location, const QString& type,
                                      std::optional<bool> supportVersioning);

} // namespace tessary
