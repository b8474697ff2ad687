/*
 * Looks entries up and replaces them by id in one hash. Lookups return copies, so changing one
 * leaves the cache untouched until it is put back.
 */
#include "browser/listing/EntryCache.h"

namespace tessary {

std::optional<RemoteEntry> EntryCache::get(const QString& id) const
{
    const auto found = entries_.constFind(id);
    if (found == entries_.constEnd())
        return std::nullopt;
    return *found;
}

const RemoteEntry& EntryCache::put(const QString& id, RemoteEntry entry)
{
    // The reference points into the hash, so use or copy it before the next put or clear.
    return *entries_.insert(id, std::move(entry));
}

} // namespace tessary
