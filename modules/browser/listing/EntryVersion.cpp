/*
 * Converts listed versions and delete markers into one common type, so both can be handled
 * together. The values are given by position and must follow the field order of EntryVersion.
 */
#include "browser/listing/EntryVersion.h"

namespace tessary {

EntryVersion entryVersionOf(const ObjectVersion& version)
{
    return EntryVersion{version.isLatest, version.key, version.lastModified, false, version.versionId, version.size,
                        version.eTag};
}

EntryVersion entryVersionOf(const DeleteMarkerEntry& marker)
{
    return EntryVersion{marker.isLatest, marker.key, marker.lastModified, true, marker.versionId, std::nullopt,
                        std::nullopt};
}

} // namespace tessary
