#pragma once

#include "browser/listing/Location.h"
#include "transfers/EntryPath.h"

namespace tessary::test {

// A folder entry as listings give it: the key as id and plain path (names unencrypted).
inline RemoteEntry folderEntry(const QString& key)
{
    RemoteEntry folder;
    folder.id = key;
    folder.name = lastPathSegment(key);
    folder.filePath = key;
    folder.type = QStringLiteral("folder");
    return folder;
}

// The folder's location as its screen opens it, optionally without a load.
inline Location folderLocation(const QString& key, bool skipLoad = false)
{
    Location location;
    initFolderLocation(location, folderEntry(key));
    if (skipLoad)
        location.skipLoad = true;
    return location;
}

} // namespace tessary::test
