// The places the browser shows: each kind's texts, actions and query, and the listing query built
// from a location.
#include "browser/listing/DriveContextAction.h"
#include "browser/listing/Location.h"
#include "platform/Platform.h"

#include <QScopeGuard>
#include <gtest/gtest.h>

using namespace tessary;
using Action = DriveContextAction;
using Kind = LocationKind;

namespace {

// The id and the name are set independently, so a test can tell which of the two a location takes.
// With the id enc1/enc2/ and the name Photos, the file path becomes Photos/ and owes nothing to
// the id.
RemoteEntry folder(const QString& id, const QString& name)
{
    RemoteEntry entry;
    entry.id = id;
    entry.name = name;
    entry.filePath = name + "/";
    entry.type = QStringLiteral("folder");
    return entry;
}

// The first test expects this hint without choosing a platform, so it passes where the tests run
// on a desktop system and no platform override is left over from another test.
const QString desktopHint = QStringLiteral("Drag&drop or use + to add files here");
const QString mobileHint = QStringLiteral("Tap + to add files here");

} // namespace

TEST(Location, EachKindCarriesTheTextsIconsAndActionsOfItsRow)
{
    const RemoteEntry photos = folder(QStringLiteral("enc1/enc2/"), QStringLiteral("Photos"));
    // Lists compare element by element, so the order of the actions is checked as well as their
    // presence. It is not the declaration order: toggleOffline stands fifth here but is the last
    // enumerator.
    const QList<Action> defaults{Action::open,     Action::preview,     Action::previewAsText, Action::shareableLink,
                                 Action::toggleOffline, Action::rename, Action::move,          Action::download,
                                 Action::downloadZip, Action::showVersions, Action::delete_};
    const QList<Action> trash{Action::restore, Action::restoreVersion, Action::deleteForever,
                              Action::deleteVersionsForever, Action::showVersions};
    // init fills a fresh location and the other fields are what it must then hold. withFolder
    // settles two checks at once: whether a folder entry is kept, and whether the query carries
    // its id.
    struct Row {
        std::function<void(Location&)> init;
        Kind kind;
        std::optional<QString> name;
        QString title, icon, emptyTitle, emptyHint;
        QList<Action> actions;
        bool withFolder;
    };
    const QString folderIcon = QStringLiteral("folder-file-custom.svg");
    // Initialisers that take a second argument are wrapped in lambdas to fit the one-argument
    // init. In the folder rows the expected name is the id enc1/enc2/ while the title is Photos,
    // so swapping the two would fail.
    const std::vector<Row> rows{
        {initRootLocation, Kind::RootLocation, "root", "Files", folderIcon, "Wow, it's so empty !", desktopHint, defaults,
         false},
        {[&](Location& l) { initFolderLocation(l, photos); }, Kind::FolderLocation, photos.id, "Photos", folderIcon,
         "This folder is empty", desktopHint, defaults, true},
        {initTrashRootLocation, Kind::TrashRootLocation, "trash", "Trash", "trash-custom.svg", "Trash is empty",
         "There are no files or folders in your trash currently.", trash, false},
        {[&](Location& l) { initTrashFolderLocation(l, photos); }, Kind::TrashFolderLocation, photos.id, "Photos",
         folderIcon, "This folder is empty", "", trash, true},
        {initOfflineRootLocation, Kind::OfflineRootLocation, "offline", "Offline", folderIcon,
         "You have no offline files or folders", "Save a file or folder for offline use from its menu.", defaults, false},
        {[&](Location& l) { initOfflineFolderLocation(l, photos); }, Kind::OfflineFolderLocation, photos.id, "Photos",
         folderIcon, "This offline folder is empty.", "", defaults, true},
        {initRecentLocation, Kind::RecentLocation, "recent", "Recent", folderIcon, "No recent entries",
         "There are no files or folders uploaded currently.", defaults, false},
        {initSearchResultsLocation, Kind::SearchResultsLocation, "search", "Search results", "search-custom.svg",
         "No matches found.",
         "Try another search with different query or file type or try rebuilding the search index", defaults, false},
        {[](Location& l) { initSharedFilesLocation(l, QStringLiteral("https://s3/m.json?sig")); },
         Kind::SharedFilesLocation, "https://s3/m.json?sig", "Files", folderIcon, "Missing shared files", "", defaults,
         false},
    };
    for (const Row& row : rows) {
        // A new location per row keeps the rows independent. Filling one location repeatedly would
        // carry a folderId pair from a folder row into the rows after it, where an empty query is
        // expected.
        Location location;
        row.init(location);
        SCOPED_TRACE(row.title.toStdString() + " / " + row.name.value_or("-").toStdString());
        EXPECT_EQ(location.kind, row.kind);
        EXPECT_EQ(location.name, row.name);
        EXPECT_EQ(location.title, row.title);
        EXPECT_EQ(location.icon, row.icon);
        EXPECT_EQ(location.emptyTitle, row.emptyTitle);
        EXPECT_EQ(location.emptyHint, row.emptyHint);
        EXPECT_EQ(location.allowedActions, row.actions);
        EXPECT_EQ(location.sortColumn, EntrySortColumn::name);
        EXPECT_EQ(location.sortDirection, EntrySortDirection::asc);
        EXPECT_FALSE(location.forceReload);
        EXPECT_EQ(location.folderEntry.has_value(), row.withFolder);
        // A folder row must hold exactly one pair, and the others none. That includes the shared
        // files row, whose address goes into the name but not into the query.
        EXPECT_EQ(location.query, (row.withFolder ? QueryMap{{"folderId", photos.id}} : QueryMap{}));
    }
    Location shared;
    initSharedFilesLocation(shared, QStringLiteral("https://s3/m.json?sig"));
    // The manifest address has a field of its own beside the name, which the table has already
    // checked for the same text.
    EXPECT_EQ(shared.manifestAddress, "https://s3/m.json?sig");
}

TEST(Location, AlbumsAndPlatformHints)
{
    Location all;
    // Without an album the location stands for all of them: it gets a fixed title and no name at
    // all, which differs from an empty name. An album supplies both, its id as the name. Either
    // way forceReload is on, unlike in the table's rows.
    initDeviceAlbumsLocation(all, std::nullopt);
    EXPECT_EQ(all.title, "All");
    EXPECT_FALSE(all.name);
    EXPECT_EQ(all.forceReload, true);
    EXPECT_EQ(all.emptyTitle, "No photos or videos");
    Location album;
    initDeviceAlbumsLocation(album,
                             DeviceAlbum{QStringLiteral("id-7"), QStringLiteral("Camera"), 3, DeviceAlbumKind::image});
    EXPECT_EQ(album.title, "Camera");
    EXPECT_EQ(album.name, "id-7");
    EXPECT_EQ(album.forceReload, true);

    // The override is static and outlives the test body, so the guard undoes it however the scope
    // is left. Otherwise the last platform in the list, Web, would decide the hints seen by later
    // tests.
    const auto reset = qScopeGuard([] { Platform::resetOverride(); });
    const std::vector<std::pair<PlatformKind, QString>> hints{{PlatformKind::Linux, desktopHint},
                                                              {PlatformKind::MacOS, desktopHint},
                                                              {PlatformKind::Windows, desktopHint},
                                                              {PlatformKind::Android, mobileHint},
                                                              {PlatformKind::IOS, mobileHint},
                                                              {PlatformKind::Web, mobileHint}};
    for (const auto& [platform, hint] : hints) {
        // The override comes before both locations are filled, because the hint is a stored text
        // chosen at that moment. Reusing locations made earlier would test the previous platform's
        // hint.
        Platform::overrideForTesting(platform);
        Location root;
        initRootLocation(root);
        Location inFolder;
        initFolderLocation(inFolder, folder(QStringLiteral("a/"), QStringLiteral("a")));
        EXPECT_EQ(root.emptyHint, hint);
        EXPECT_EQ(inFolder.emptyHint, hint);
    }
}

TEST(Location, QueryPutsTheLocationsOwnPairsLastAndLetsThemWin)
{
    Location inFolder;
    initFolderLocation(inFolder, folder(QStringLiteral("enc/"), QStringLiteral("a")));
    // Comparing the pairs as a list fixes their order too. The page comes from the argument,
    // orderBy and orderDir from the location's default sort, and folderId from its own query,
    // which is appended last.
    EXPECT_EQ(inFolder.toQuery(2).pairs(),
              (QList<QueryMap::Pair>{{"orderBy", "name"}, {"page", "2"}, {"orderDir", "asc"}, {"perPage", "1000"},
                                     {"folderId", "enc/"}}));

    Location search;
    initSearchResultsLocation(search);
    // This pair collides with the page that toQuery adds itself: the argument below is 1, yet the
    // result must say 9.
    search.query.set(QStringLiteral("page"), QStringLiteral("9"));
    // A key may be present without a value. Such a pair has to survive into the built query, so
    // contains is true while value returns nothing.
    search.query.set(QStringLiteral("type"), std::nullopt);
    const QueryMap query = search.toQuery(1);
    EXPECT_EQ(query.value(QStringLiteral("page")), "9");
    // A winning pair takes over the slot of the one it replaces, so page stays second, after
    // orderBy, instead of moving to the end.
    EXPECT_EQ(query.pairs().at(1).first, "page") << "replaced in place";
    EXPECT_TRUE(query.contains(QStringLiteral("type")));
    EXPECT_FALSE(query.value(QStringLiteral("type")));

    // Filling a location again keeps the pairs it has.
    initFolderLocation(search, folder(QStringLiteral("b/"), QStringLiteral("b")));
    EXPECT_EQ(search.query.value(QStringLiteral("page")), "9");
    EXPECT_EQ(search.query.value(QStringLiteral("folderId")), "b/");
}

// The numeric value of an action is used as the index into the names, so this holds while the
// enumerators run from 0 without gaps. Inserting or reordering one shifts the texts after it.
// Index 6 is delete, the text of the enumerator delete_.
TEST(DriveContextAction, TextFormsInDeclarationOrder)
{
    const QStringList names{"open",          "preview",      "previewAsText",         "shareableLink",
                            "rename",        "move",         "delete",                "restore",
                            "restoreVersion", "deleteForever", "deleteVersionsForever", "copyToOwnDrive",
                            "download",      "downloadZip",  "showVersions",          "toggleOffline"};
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(driveContextActionText(Action(i)), "DriveContextAction." + names[i]);
    // Sixteen names cover the values 0 to 15, so this check ties the end of the list to the last
    // enumerator.
    EXPECT_EQ(int(Action::toggleOffline), 15);
}
