#pragma once

#include <QString>

namespace tessary {

// The kind of assets the gallery is asked for when an album is listed.
enum class DeviceAlbumKind { image, video, audio };

// One album of the device gallery with assets in it, as the albums location lists it.
struct DeviceAlbum {
    QString id; // the gallery's album id
    QString name;
    int assetCount = 0; // above 0
    DeviceAlbumKind kind = DeviceAlbumKind::image;

    bool operator==(const DeviceAlbum&) const = default;
};

} // namespace tessary
