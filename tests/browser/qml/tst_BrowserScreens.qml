import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.EntryActionsProbe
import Tessary.ListingProbe
import "qrc:/qml/browser/appbar"

// The browser screens over a real browser state: each screen's frame, the app bar's buttons per
// location kind, the selection bar, and the toolbar's sort menu and layout toggle.
Item {
    id: root
    width: 800
    height: 600

    Item { id: anchorItem; anchors.fill: parent }

    Component {
        id: appBarComponent
        MainAppBar {
            width: root.width
            services: ListingProbe.services
        }
    }

    TestCase {
        name: "BrowserScreens"
        when: windowShown

        function init() {
            EntryActionsProbe.reset(anchorItem, "absent")
            ListingProbe.reset()
        }
        function cleanup() {
            const sheet = EntryActionsProbe.sheet()
            if (sheet)
                sheet.close()
            tryVerify(() => !EntryActionsProbe.sheet())
            ListingProbe.show("none")
        }

        function files() {
            return [{key: "docs/", type: "folder"}, {key: "a.pdf", type: "pdf", size: 2048},
                    {key: "b.png", type: "image", size: 1536}]
        }

        function screen(file, properties) {
            const component = Qt.createComponent("qrc:/qml/browser/" + file + ".qml")
            compare(component.status, Component.Ready, component.errorString())
            properties.width = root.width
            properties.height = root.height
            const made = createTemporaryObject(component, root, properties)
            verify(made)
            return made
        }
        function shownActions(bar) {
            return ["info", "backup", "albums", "add", "search"].filter(name => {
                const button = findChild(bar, "appBarAction_" + name)
                return button !== null && button.visible
            })
        }

        function test_framesPerScreen_data() {
            return [
                {tag: "home", file: "HomeScreen", drawer: true, actions: ["add", "search"], drop: true, nav: true, title: "Files"},
                {tag: "folder", file: "FolderScreen", folder: "folder", drawer: false, actions: ["add", "search"], drop: true,
                 nav: true, title: "docs"},
                {tag: "trash folder", file: "FolderScreen", folder: "trashFolder", drawer: false, actions: ["add", "search"],
                 drop: true, nav: true, title: "docs"},
                {tag: "offline folder", file: "FolderScreen", folder: "offlineFolder", drawer: false, actions: [],
                 drop: true, nav: true, title: "docs"},
                {tag: "trash", file: "TrashScreen", drawer: true, actions: ["add", "search"], drop: false, nav: true, title: "Trash"},
                {tag: "recent", file: "RecentScreen", drawer: true, actions: ["add", "search"], drop: false, nav: true,
                 title: "Recent", reports: ["recent"]},
                {tag: "offline", file: "OfflineEntriesScreen", drawer: true, actions: [], drop: false, nav: true,
                 title: "Offline"},
                {tag: "shared files", file: "SharedFilesScreen", drawer: false, actions: ["info"], drop: false, nav: false,
                 title: "Files", reports: ["recent"], args: {manifestUrl: "http://127.0.0.1:9/files.json"}},
            ]
        }
        function test_framesPerScreen(data) {
            const args = data.folder ? ListingProbe.folderArguments(data.folder) : (data.args || {})
            const shown = screen(data.file, {arguments: args, openDrawer: function() {}})
            const bar = shown.appBar
            tryCompare(findChild(bar, "appBarTitle"), "text", data.title)
            compare(shown.appDrawer, data.drawer)
            compare(findChild(bar, "drawerMenuButton").visible, data.drawer)
            compare(findChild(bar, "backButton").visible, !data.drawer && data.nav)
            compare(shown.appFrame, data.nav, "the app's page adds the bottom navigation")
            compare(shownActions(bar), data.actions)
            compare(shown.dropArea.enabled, data.drop)
            compare(ListingProbe.reported, data.reports || [])
            verify(findChild(shown.body, "standingToolbar").visible || findChild(shown.body, "listingToolbar"))
        }

        function test_selectionBarMoveButton_data() {
            const rows = []
            const kinds = [{kind: "root", expected: {absent: "button", true: "button", false: "button"}},
                           {kind: "trash", expected: {absent: "empty", true: "empty", false: "button"}},
                           {kind: "offlineFolder", expected: {absent: "none", true: "none", false: "none"}},
                           {kind: "albums", expected: {absent: "empty", true: "empty", false: "empty"}}]
            for (const k of kinds)
                for (const versioning of ["absent", "true", "false"])
                    rows.push({tag: k.kind + ", versioning " + versioning, kind: k.kind, versioning: versioning,
                               expected: k.expected[versioning]})
            return rows
        }
        function test_selectionBarMoveButton(data) {
            ListingProbe.setVersioning(data.versioning)
            ListingProbe.show(data.kind)
            ListingProbe.appendPage(files())
            const bar = createTemporaryObject(appBarComponent, root)
            verify(findChild(bar, "browserAppBar").visible)
            ListingProbe.select("a.pdf")
            tryVerify(() => findChild(bar, "selectionAppBar").visible)
            verify(!findChild(bar, "browserAppBar").visible)
            const button = findChild(bar, "selectionMoveButton")
            const place = findChild(bar, "selectionMovePlace")
            compare(button.visible ? "button" : place.visible ? "empty" : "none", data.expected)
            if (data.expected === "button")
                compare(button.tooltip, "Move / Copy")
        }

        function test_selectAllCountsEveryLoadedEntryAndCloseRestoresTheBrowserBar() {
            ListingProbe.appendPage(files(), true)
            const bar = createTemporaryObject(appBarComponent, root)
            ListingProbe.select("a.pdf")
            ListingProbe.select("b.png")
            tryCompare(findChild(bar, "selectionTitle"), "text", "2 Selected")
            mouseClick(findChild(bar, "selectAllButton"))
            compare(ListingProbe.selectedIds, ["docs/", "a.pdf", "b.png"])
            compare(findChild(bar, "selectionTitle").text, "3 Selected")
            mouseClick(findChild(bar, "closeSelectionButton"))
            compare(ListingProbe.selectedIds, [])
            verify(findChild(bar, "browserAppBar").visible)
            verify(!findChild(bar, "selectionAppBar").visible)
        }

        function test_anIdMissingFromTheCacheIsNeitherCountedNorPassedOn() {
            ListingProbe.appendPage(files())
            const bar = createTemporaryObject(appBarComponent, root)
            ListingProbe.select("gone.txt")
            ListingProbe.select("b.png")
            tryCompare(findChild(bar, "selectionTitle"), "text", "1 Selected")
            mouseClick(findChild(bar, "selectionActionsButton"))
            tryVerify(() => EntryActionsProbe.sheet() && EntryActionsProbe.sheet().opened)
            const header = findChild(EntryActionsProbe.sheet().contentItem, "selectionSummaryHeader")
            compare(findChild(header, "summaryText").text, "b.png", "the menu is for the one cached entry")
            verify(findChild(header, "summaryIcon").visible)
        }

        function test_dismissingTheSelectionsSheetRunsNothing() {
            ListingProbe.appendPage(files())
            const bar = createTemporaryObject(appBarComponent, root)
            ListingProbe.select("b.png")
            mouseClick(findChild(bar, "selectionActionsButton"))
            tryVerify(() => EntryActionsProbe.sheet() && EntryActionsProbe.sheet().opened)
            mouseClick(anchorItem, anchorItem.width / 2, 10) // the scrim above the sheet
            tryVerify(() => !EntryActionsProbe.sheet())
            wait(50)
            compare(EntryActionsProbe.routeName, "/")
            compare(EntryActionsProbe.toasts, [])
            compare(ListingProbe.selectedIds, ["b.png"])
        }

        function test_sortMenuAndLayoutToggle() {
            ListingProbe.appendPage(files())
            const shown = screen("HomeScreen", {openDrawer: function() {}})
            const toolbar = findChild(shown.body, "listingToolbar")
            verify(toolbar)
            compare(findChild(toolbar, "sortColumnLabel").text, "Name")
            compare(findChild(toolbar, "sortDirectionArrow").text, "arrow_upward")
            const rows = toolbar.toolbarState.menuRows.map(row => row.kind + ":" + row.label + (row.current ? "*" : ""))
            compare(rows, ["header:DIRECTION", "direction:Ascending*", "divider:", "header:SORT BY", "column:Name*"])

            const toggle = findChild(toolbar, "listModeToggle")
            compare(toggle.ToolTip.text, "View as list")
            mouseClick(toggle)
            tryCompare(shown.body.listing, "grid", false)
            compare(findChild(shown.body, "listingToolbar").toolbarState.listModeTooltip, "View as grid")
        }

        function test_theToolbarIsAbsentOnSearchResults() {
            ListingProbe.show("search")
            ListingProbe.appendPage(files())
            const bar = createTemporaryObject(appBarComponent, root)
            const body = createTemporaryObject(Qt.createComponent("qrc:/qml/browser/listing/FileListBody.qml"), root,
                                               {services: ListingProbe.services, width: 400, height: 400})
            tryVerify(() => findChild(body, "listingToolbar") !== null)
            verify(!findChild(body, "listingToolbar").visible)
            compare(findChild(body, "listingToolbar").height, 0)
        }
    }
}
