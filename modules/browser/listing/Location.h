#pragma once

#include "browser/listing/DeviceAlbum.h"
#include "browser/listing/DriveContextAction.h"
#include "transfers/EntrySort.h"
#include "transfers/QueryMap.h"
#include "transfers/RemoteEntry.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

namespace tessary {

// The kinds of places the browser shows.
enum class LocationKind {
    RootLocation,
    FolderLocation,
    TrashRootLocation,
    TrashFolderLocation,
    OfflineRootLocation,
    OfflineFolderLocation,
    RecentLocation,
    SearchResultsLocation,
    DeviceAlbumsLocation,
    SharedFilesLocation,
};

// One place the browser shows: what loading it needs (kind, query, sort, folder), what its screen
// draws (title, empty state) and which entry actions it offers. Made by the screen or action that
// opens it through one of the init functions below; afterwards only its sort state and its
// "query" and "type" parameters change.
struct Location {
    LocationKind kind = LocationKind::RootLocation;
    QString title;
    // Identifies the location: opening one whose name is already open does nothing unless
    // forceReload is set.
    std::optional<QString> name;
    // The location's own listing parameters: "folderId", "query", "type".
    QueryMap query;
    EntrySortColumn sortColumn = EntrySortColumn::name;
    EntrySortDirection sortDirection = EntrySortDirection::asc;
    std::optional<RemoteEntry> folderEntry; // the folder listed, for the folder kinds
    QString icon;                           // SVG asset of the empty state
    QString emptyHint;
    QString emptyTitle;
    QList<DriveContextAction> allowedActions;
    std::optional<bool> forceReload;
    std::optional<bool> skipLoad;
    std::optional<QString> manifestAddress; // SharedFilesLocation: the received share manifest

    // "orderBy", "page", "orderDir", "perPage" "1000", then the location's own pairs, which
    // replace a computed one of the same name.
    QueryMap toQuery(int page) const;
};

// open, preview, previewAsText, shareableLink, toggleOffline, rename, move, download,
// downloadZip, showVersions, delete.
const QList<DriveContextAction>& defaultLocationActions();
// restore, restoreVersion, deleteForever, deleteVersionsForever, showVersions.
const QList<DriveContextAction>& trashLocationActions();

struct LocationOptions {
    QList<DriveContextAction> allowedActions = defaultLocationActions();
    std::optional<bool> forceReload;
    std::optional<bool> skipLoad;
    std::optional<RemoteEntry> folderEntry;
};

// Sets the fields every kind has, the sort state to name / asc, and "folderId" to the folder
// entry's id when one is given. Query pairs already on the location stay.
void initLocation(Location& location, QString icon, QString title, QString emptyHint, QString emptyTitle,
                  std::optional<QString> name, LocationOptions options = {});

// Each fills its kind with the texts and actions of that kind. The root's and the folder's empty
// hints invite a drag and drop where files dropped on a folder screen arrive as local paths (the
// desktop systems) and a tap on + elsewhere, chosen now.
void initRootLocation(Location& location);
void initFolderLocation(Location& location, const RemoteEntry& folder, std::optional<bool> forceReload = std::nullopt,
                        std::optional<bool> skipLoad = std::nullopt);
void initTrashRootLocation(Location& location);
void initTrashFolderLocation(Location& location, const RemoteEntry& folder);
void initOfflineRootLocation(Location& location);
void initOfflineFolderLocation(Location& location, const RemoteEntry& folder);
void initRecentLocation(Location& location);
void initSearchResultsLocation(Location& location);
// Named and titled after the album; without one, no name and the title "All". Always reloads.
void initDeviceAlbumsLocation(Location& location, const std::optional<DeviceAlbum>& album);
void initSharedFilesLocation(Location& location, const QString& manifestAddress);

} // namespace tessary

// Locations travel in route extras (FolderRouteArgs) and through QML as values.
Q_DECLARE_METATYPE(tessary::Location)
