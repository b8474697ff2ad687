#pragma once

#include "transfers/RemoteEntry.h"

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

namespace tessary {

// One file of a share manifest, as the share-link viewer and the app's received-share page
// (DriveState::addSharedFiles) read it.
struct SharedFile {
    // {"id", "fullUrl", "type", "file_size", "created_at", "updated_at"} in this order; dates as
    // RemoteEntry::toJson writes them; absent values (a size not listed yet, no date) are null.
    static nlohmann::ordered_json toJson(const RemoteEntry& entry);
};

// The manifest's JSON text: {"shareName": "Share", "files": [...]}, the files in the given order.
QString shareManifestJson(const QList<RemoteEntry>& files);

} // namespace tessary
