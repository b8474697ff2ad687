/*
 * Fills in a location for each kind of place and turns it into the query parameters of a listing
 * request. Each init function sets the kind and passes its texts and options to initLocation(),
 * the folder kinds by way of initFolderKind(). There the folder's entry joins the options, and its
 * id ends up both as the location's name and as "folderId". toQuery() later lays those stored
 * pairs over the sort and page values.
 */
#include "browser/listing/Location.h"

#include "platform/Platform.h"

namespace tessary {

namespace {

using Action = DriveContextAction;

const QString folderIcon = QStringLiteral("folder-file-custom.svg");
const QString folderEmpty = QStringLiteral("This folder is empty");

// An empty folder invites the drop that folder screens take as local paths, where there is one.
QString addFilesHint()
{
    return Platform::receivesDroppedPaths() ? QStringLiteral("Drag&drop or use + to add files here")
                               : QStringLiteral("Tap + to add files here");
}

// Shared by the trash root and its folders. It replaces the default actions that a fresh
// LocationOptions starts with.
LocationOptions trashOptions()
{
    LocationOptions options;
    options.allowedActions = trashLocationActions();
    return options;
}

LocationOptions withFolder(LocationOptions options, const RemoteEntry& folder)
{
    // The entry is copied, so the location stays valid after the caller's folder is gone.
    options.folderEntry = folder;
    return options;
}

void initFolderKind(Location& location, LocationKind kind, const RemoteEntry& folder, QString emptyTitle,
                    QString emptyHint, LocationOptions options)
{
    location.kind = kind;
    // The id serves as the name, so two folders with the same title remain different locations.
    // The hint goes before the title here, the reverse of this function's own parameters; both are
    // strings, so a swap would still compile. A folder without a name gets an empty title.
    initLocation(location, folderIcon, folder.name.value_or(QString()), std::move(emptyHint), std::move(emptyTitle),
                 folder.id, withFolder(std::move(options), folder));
}

} // namespace

QueryMap Location::toQuery(int page) const
{
    QueryMap result{{QStringLiteral("orderBy"), entrySortColumnName(sortColumn)},
                    {QStringLiteral("page"), QString::number(page)},
                    {QStringLiteral("orderDir"), entrySortDirectionName(sortDirection)},
                    {QStringLiteral("perPage"), QStringLiteral("1000")}};
    // Applied last so that the location's own pairs win. For page 2 of a folder with id "abc" the
    // result holds page "2", perPage "1000" and folderId "abc" beside the two sort values.
    for (const auto& [name, value] : query.pairs())
        result.set(name, value);
    return result;
}

const QList<DriveContextAction>& defaultLocationActions()
{
    // Built once and kept until the program ends, so the returned reference stays valid. The order
    // of the list is the order in which callers receive the actions.
    static const QList<DriveContextAction> actions{
        Action::open,   Action::preview, Action::previewAsText, Action::shareableLink, Action::toggleOffline,
        Action::rename, Action::move,    Action::download,      Action::downloadZip,   Action::showVersions,
        Action::delete_,
    };
    return actions;
}

const QList<DriveContextAction>& trashLocationActions()
{
    static const QList<DriveContextAction> actions{Action::restore, Action::restoreVersion, Action::deleteForever,
                                                   Action::deleteVersionsForever, Action::showVersions};
    return actions;
}

// The common last step of every init function. It leaves kind and manifestAddress alone, so
// callers set those themselves, before or after. The strings and options come by value and are
// moved into the location.
void initLocation(Location& location, QString icon, QString title, QString emptyHint, QString emptyTitle,
                  std::optional<QString> name, LocationOptions options)
{
    location.icon = std::move(icon);
    location.title = std::move(title);
    location.emptyHint = std::move(emptyHint);
    location.emptyTitle = std::move(emptyTitle);
    location.name = std::move(name);
    location.allowedActions = std::move(options.allowedActions);
    location.forceReload = options.forceReload;
    location.skipLoad = options.skipLoad;
    location.sortColumn = EntrySortColumn::name;
    location.sortDirection = EntrySortDirection::asc;
    // Must run before the move below, which empties the entry that the id is read from.
    if (options.folderEntry)
        location.query.set(QStringLiteral("folderId"), options.folderEntry->id);
    location.folderEntry = std::move(options.folderEntry);
}

// The fixed names of the root, trash, offline, recent and search locations keep each of them a
// single place, however often it is opened.
void initRootLocation(Location& location)
{
    location.kind = LocationKind::RootLocation;
    initLocation(location, folderIcon, QStringLiteral("Files"), addFilesHint(), QStringLiteral("Wow, it's so empty !"),
                 QStringLiteral("root"));
}

void initFolderLocation(Location& location, const RemoteEntry& folder, std::optional<bool> forceReload,
                        std::optional<bool> skipLoad)
{
    // The allowed actions stay at their defaults; only the two loading flags come from the caller,
    // and an absent one stays absent.
    LocationOptions options;
    options.forceReload = forceReload;
    options.skipLoad = skipLoad;
    initFolderKind(location, LocationKind::FolderLocation, folder, folderEmpty, addFilesHint(), std::move(options));
}

void initTrashRootLocation(Location& location)
{
    location.kind = LocationKind::TrashRootLocation;
    initLocation(location, QStringLiteral("trash-custom.svg"), QStringLiteral("Trash"),
                 QStringLiteral("There are no files or folders in your trash currently."),
                 QStringLiteral("Trash is empty"), QStringLiteral("trash"), trashOptions());
}

void initTrashFolderLocation(Location& location, const RemoteEntry& folder)
{
    initFolderKind(location, LocationKind::TrashFolderLocation, folder, folderEmpty, QString(), trashOptions());
}

void initOfflineRootLocation(Location& location)
{
    location.kind = LocationKind::OfflineRootLocation;
    initLocation(location, folderIcon, QStringLiteral("Offline"),
                 QStringLiteral("Save a file or folder for offline use from its menu."),
                 QStringLiteral("You have no offline files or folders"), QStringLiteral("offline"));
}

void initOfflineFolderLocation(Location& location, const RemoteEntry& folder)
{
    // The empty braces still mean the default actions, because LocationOptions initialises that
    // member itself.
    initFolderKind(location, LocationKind::OfflineFolderLocation, folder, QStringLiteral("This offline folder is empty."),
                   QString(), {});
}

void initRecentLocation(Location& location)
{
    location.kind = LocationKind::RecentLocation;
    initLocation(location, folderIcon, QStringLiteral("Recent"),
                 QStringLiteral("There are no files or folders uploaded currently."), QStringLiteral("No recent entries"),
                 QStringLiteral("recent"));
}

// Sets no search parameters. Whatever "query" and "type" pairs the location holds reach the
// request through toQuery().
void initSearchResultsLocation(Location& location)
{
    location.kind = LocationKind::SearchResultsLocation;
    initLocation(location, QStringLiteral("search-custom.svg"), QStringLiteral("Search results"),
                 QStringLiteral("Try another search with different query or file type or try rebuilding the search index"),
                 QStringLiteral("No matches found."), QStringLiteral("search"));
}

void initDeviceAlbumsLocation(Location& location, const std::optional<DeviceAlbum>& album)
{
    location.kind = LocationKind::DeviceAlbumsLocation;
    LocationOptions options;
    // Without this, opening the album that is already open would do nothing, since its name would
    // match.
    options.forceReload = true;
    initLocation(location, folderIcon, album ? album->name : QStringLiteral("All"), QString(),
                 QStringLiteral("No photos or videos"), album ? std::optional<QString>(album->id) : std::nullopt,
                 options);
}

void initSharedFilesLocation(Location& location, const QString& manifestAddress)
{
    location.kind = LocationKind::SharedFilesLocation;
    // The address is stored twice: here as the share to load, and below as the name, which tells
    // one share from another although all are titled "Files".
    location.manifestAddress = manifestAddress;
    initLocation(location, folderIcon, QStringLiteral("Files"), QString(), QStringLiteral("Missing shared files"),
                 manifestAddress);
}

} // namespace tessary
