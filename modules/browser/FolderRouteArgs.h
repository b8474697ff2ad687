#pragma once

#include "browser/Location.h"

#include <QVariant>
#include <QVariantMap>
#include <optional>

namespace tessary {

// The route extra of the folder pages ("folder", "trashFolder", "offlineFolder") and of the
// destination picker: the location the page shows; the picker takes none for the bucket root.
struct FolderRouteArgs {
    std::optional<Location> location;

    // {"location": the location, or null}; the router hands the member to the page's arguments.
    QVariant toExtra() const;
    // The location in a page's arguments; none when they hold none.
    static std::optional<Location> fromArguments(const QVariantMap& arguments);
};

} // namespace tessary
