/*
 * Drives the browser screens, the listing toolbar and folder opening against the fixture's bucket,
 * and checks what ends up in the drive state, the router, the settings and the bucket. Where a
 * second page takes over the shared drive state, the home screen's keepLocation() comes first, and
 * reopen() brings that location back. Loads, setting changes and uploads finish later, so the
 * tests wait before they read the results. The last test needs no fixture, as folderPageFor()
 * works from its arguments.
 */
#include "BrowserScreensFixture.h"

#include "browser/listing/FolderRouteArgs.h"
#include "browser/screens/ListingToolbarState.h"
#include "browser/screens/OpenEntry.h"
#include "core/Router.h"

#include "support/BrowserLocations.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QUrl>

using namespace tessary;
using namespace tessary::test;

TEST_F(BrowserScreensTest, backFromAFolderShowsTheParentsEntriesAndTitleAgain)
{
    const auto home = screen(QStringLiteral("home"));
    waitForListing();
    // Folders come first: by name alone a.txt would precede docs/.
    ASSERT_EQ(listedIds(), (QStringList{QStringLiteral("docs/"), QStringLiteral("a.txt")}));

    // The folder page goes on top.
    home->keepLocation();
    const FolderPage page = folderPageFor(LocationKind::RootLocation, listed(QStringLiteral("docs/")));
    // Both screens stay alive over one drive state, so showing the folder replaces the root's
    // listing, and home has to get its location back from what it kept.
    const auto folder = screen(QStringLiteral("folder"), FolderRouteArgs{page.location}.toExtra().toMap());
    waitForListing();
    ASSERT_EQ(listedIds(), QStringList{QStringLiteral("docs/inner.txt")});
    ASSERT_EQ(driveState_->location()->title, QStringLiteral("docs"));

    // It is popped: the home page is on top again.
    clipboard_->setPickingForTesting(true);
    home->reopen();
    waitForListing();
    EXPECT_EQ(listedIds(), (QStringList{QStringLiteral("docs/"), QStringLiteral("a.txt")}));
    EXPECT_EQ(driveState_->location()->title, QStringLiteral("Files"));
    EXPECT_FALSE(clipboard_->picking()) << "a browser page back on top ends a pick";

    // Back from a page that left the location as it was (a preview): nothing is loaded again.
    const int requests = listingRequests();
    // The location kept here is still the one the drive state shows when home reopens, which
    // spares the request; above, the folder had taken its place.
    home->keepLocation();
    home->reopen();
    EXPECT_EQ(listingRequests(), requests);
    EXPECT_EQ(listedIds().size(), 2);
}

TEST_F(BrowserScreensTest, ascendingWhileAscendingReloadsClearsTheSelectionAndScrollsToTheTop)
{
    const auto home = screen(QStringLiteral("home"));
    waitForListing();
    driveState_->setEntrySelected(QStringLiteral("a.txt"), true);
    const int requests = listingRequests();
    QSignalSpy scrolls(driveState_.get(), &DriveState::scrollToTopRequested);
    ListingToolbarState toolbar;
    toolbar.setServices(&services_);

    toolbar.choose(QStringLiteral("direction"), QStringLiteral("asc"));
    // Checked before the wait: the selection goes with the choice itself, not with the arrival of
    // the new page.
    EXPECT_TRUE(driveState_->selection().ids().isEmpty());
    waitForListing();

    EXPECT_EQ(listingRequests(), requests + 1);
    EXPECT_EQ(scrolls.count(), 1);
    EXPECT_EQ(listedIds().size(), 2);
    EXPECT_EQ(driveState_->location()->sortDirection, EntrySortDirection::asc);
    // Header rows are not choices.
    toolbar.choose(QStringLiteral("header"), QString());
    EXPECT_EQ(listingRequests(), requests + 1);
}

TEST_F(BrowserScreensTest, theListModeChoiceIsStoredForTheNextRun)
{
    ListingToolbarState toolbar;
    toolbar.setServices(&services_);
    const bool wasGrid = toolbar.grid();
    // The tooltip names the mode a click leads to, not the current one: a grid offers "View as
    // list".
    EXPECT_EQ(toolbar.listModeTooltip(), wasGrid ? QStringLiteral("View as list") : QStringLiteral("View as grid"));

    toolbar.toggleListMode();
    waitUntil([&] { return toolbar.grid() != wasGrid; });
    EXPECT_EQ(toolbar.listModeTooltip(), wasGrid ? QStringLiteral("View as grid") : QStringLiteral("View as list"));
    toolbar.toggleListMode();
    waitUntil([&] { return toolbar.grid() == wasGrid; });
    // Three toggles end on the opposite of the start (grid, list, grid, list if it began as a
    // grid), so the stored mode can be told from the one the test began with.
    toolbar.toggleListMode();
    waitUntil([&] { return toolbar.grid() != wasGrid; });

    // A second settings object loads from storage, so the check does not read the value settings_
    // holds in memory.
    AppSettings nextRun;
    run(nextRun.load());
    EXPECT_EQ(nextRun.fileListMode(), wasGrid ? FileListMode::List : FileListMode::Grid);
}

TEST_F(BrowserScreensTest, filesDroppedOnAFolderScreenGoIntoThatFolder)
{
    const auto home = screen(QStringLiteral("home"));
    waitForListing();
    home->keepLocation();
    const FolderPage page = folderPageFor(LocationKind::RootLocation, listed(QStringLiteral("docs/")));
    const auto folder = screen(QStringLiteral("folder"), FolderRouteArgs{page.location}.toExtra().toMap());
    ASSERT_NE(folder->dropHandler(), nullptr);

    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/browser/FileDropArea.qml")));
    // The area is declared after the engine and the component, so it is destroyed before them. As
    // an initial property the handler is set before the component's creation completes.
    std::unique_ptr<QObject> area(component.createWithInitialProperties(
        {{QStringLiteral("locationState"), QVariant::fromValue<QObject*>(folder->dropHandler())}}));
    ASSERT_TRUE(area) << component.errorString().toStdString();
    const QString a = patternFile(QStringLiteral("a.bin"), 1000, 1);
    const QString b = patternFile(QStringLiteral("b.bin"), 2000, 2);
    QMetaObject::invokeMethod(area.get(), "dropUrls",
                              Q_ARG(QVariant, QVariant::fromValue(QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)})));
    waitForUploads();

    EXPECT_EQ(storedKeys(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("docs/"), QStringLiteral("docs/a.bin"),
                                         QStringLiteral("docs/b.bin"), QStringLiteral("docs/inner.txt")}));
}

TEST_F(BrowserScreensTest, aTappedFolderIsPushedWithItsLocationAndATapWhileSelectingToggles)
{
    const auto home = screen(QStringLiteral("home"));
    waitForListing();
    Router router;
    RedirectHooks hooks = RedirectHooks::defaults();
    hooks.activeProfile = [this](bool) -> QCoro::Task<std::optional<StorageProfile>> { co_return session_.activeProfile(); };
    router.setRedirectHooks(hooks);
    run(router.navigate(Router::Operation::Go, QStringLiteral("/")));
    const EntryActionContext context{*parts_, router, *driveState_->location()};

    // Nothing is selected yet, so the tap pushes a page. No folder screen is shown for it, so the
    // drive state goes on listing the root and the later lookups of docs/ and a.txt still find
    // their entries.
    run(openEntry(context, listed(QStringLiteral("docs/"))));
    waitUntil([&] { return router.routeName() == QLatin1String("folder"); });
    const std::optional<Location> pushed = FolderRouteArgs::fromArguments(router.pages().last().arguments);
    ASSERT_TRUE(pushed);
    EXPECT_EQ(pushed->title, QStringLiteral("docs"));
    EXPECT_EQ(pushed->query.value(QStringLiteral("folderId")), QStringLiteral("docs/"));

    driveState_->setEntrySelected(QStringLiteral("a.txt"), true);
    // The spy starts after a.txt is selected, so that selection is not among the two changes
    // counted below. Tapping docs/ adds it, giving a.txt and docs/; tapping a.txt removes it,
    // leaving docs/.
    QSignalSpy changes(driveState_.get(), &DriveState::changed);
    run(openEntry(context, listed(QStringLiteral("docs/"))));
    EXPECT_EQ(driveState_->selection().ids(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("docs/")}));
    run(openEntry(context, listed(QStringLiteral("a.txt"))));
    EXPECT_EQ(driveState_->selection().ids(), QStringList{QStringLiteral("docs/")});
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(router.depth(), 2) << "a tap while selecting opens nothing";
}

TEST(FolderPageTest, aFolderOpensAsTheKindOfItsParentLocation)
{
    const RemoteEntry folder = folderEntry(QStringLiteral("photos/"));
    // Trash and offline folders stay in their own kind and have an empty hint; the other four
    // parents open a plain folder.
    const struct {
        LocationKind current;
        const char* route;
        LocationKind opened;
        const char* emptyHint;
    } cases[] = {
        {LocationKind::RootLocation, "folder", LocationKind::FolderLocation, "Drag&drop or use + to add files here"},
        {LocationKind::RecentLocation, "folder", LocationKind::FolderLocation, "Drag&drop or use + to add files here"},
        {LocationKind::SearchResultsLocation, "folder", LocationKind::FolderLocation, "Drag&drop or use + to add files here"},
        {LocationKind::SharedFilesLocation, "folder", LocationKind::FolderLocation, "Drag&drop or use + to add files here"},
        {LocationKind::TrashRootLocation, "trashFolder", LocationKind::TrashFolderLocation, ""},
        {LocationKind::TrashFolderLocation, "trashFolder", LocationKind::TrashFolderLocation, ""},
        {LocationKind::OfflineRootLocation, "offlineFolder", LocationKind::OfflineFolderLocation, ""},
        {LocationKind::OfflineFolderLocation, "offlineFolder", LocationKind::OfflineFolderLocation, ""},
    };
    for (const auto& c : cases) {
        const FolderPage page = folderPageFor(c.current, folder);
        SCOPED_TRACE(c.route);
        EXPECT_EQ(page.routeName, QString::fromUtf8(c.route));
        EXPECT_EQ(page.location.kind, c.opened);
        // The name keeps the trailing slash of the folder's id, unlike the title, which is "docs"
        // for docs/ in the tests above.
        EXPECT_EQ(page.location.name, QStringLiteral("photos/"));
        EXPECT_EQ(page.location.icon, QStringLiteral("folder-file-custom.svg"));
        EXPECT_EQ(page.location.emptyHint, QString::fromUtf8(c.emptyHint));
    }
}
