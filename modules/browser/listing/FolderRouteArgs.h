#pragma once

#include "browser/listing/Location.h"
#include "transfers/RemoteEntry.h"

#include <QString>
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

// The page a folder opened from a listing goes to: its route name and the location it shows.
struct FolderPage {
    QString routeName;
    Location location;
};

// A folder opened from a location of that kind: an offline folder under the offline locations, a
// trash folder under the trash, a plain folder everywhere else.
FolderPage folderPageFor(LocationKind current, const RemoteEntry& folder);

} // namespace tessary
