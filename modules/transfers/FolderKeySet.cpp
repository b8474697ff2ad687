/*
 * Collects folder keys without repeats: the set answers whether a key is known, while the list
 * keeps the order of discovery.
 */
#include "transfers/FolderKeySet.h"

#include "transfers/EntryPath.h"

namespace tessary {

void FolderKeySet::add(const QString& folderKey)
{
    if (!known_.contains(folderKey)) {
        known_.insert(folderKey);
        keys_.append(folderKey);
    }
}

void FolderKeySet::addAncestors(const QString& key)
{
    for (QString parent = parentFolderKey(key); !parent.isEmpty(); parent = parentFolderKey(parent))
        add(parent);
}

} // namespace tessary
