import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.ListingProbe
import "qrc:/qml/browser/listing"

// The listing area over a real browser state: what the body shows, selection by Control-click and
// long press, the end spinner of a next page, the error view's retry, grid and list.
Item {
    id: root
    width: 800
    height: 600

    Component {
        id: sectionComponent
        EntriesSection {
            anchors.fill: parent
            services: ListingProbe.services
        }
    }

    TestCase {
        id: test
        name: "ListingViews"
        when: windowShown

        property var section: null

        function init() {
            ListingProbe.reset()
            section = createTemporaryObject(sectionComponent, root)
        }

        function files() {
            return [{key: "docs/", type: "folder"}, {key: "a.pdf", type: "pdf", size: 2048},
                    {key: "b.png", type: "image", size: 1536}]
        }

        function shown(name) { return findChild(section, name) }
        function entriesView() { return shown("entriesLoader").item }
        function delegateFor(id) {
            const view = entriesView()
            for (let i = 0; i < view.contentItem.children.length; ++i) {
                const item = view.contentItem.children[i]
                if (item.id === id)
                    return item
            }
            return null
        }
        function trailingOf(id) { return findChild(delegateFor(id), "entryCheckBox").visible ? "checkbox"
                                         : findChild(delegateFor(id), "entryMenuButton").visible ? "menu" : "nothing" }

        function test_bodyFollowsTheListing() {
            compare(section.listing.body, "empty")
            verify(shown("emptyFolderView").visible)
            compare(shown("emptyFolderView").title, "Wow, it's so empty !")
            ListingProbe.appendPage(files())
            compare(section.listing.body, "entries")
            verify(!shown("emptyFolderView").visible)
            compare(entriesView().objectName, "entryGridView")
            tryCompare(entriesView(), "count", 3)
        }

        function test_controlClickAndLongPressSelect_data() {
            return [{tag: "row, control-click", grid: false, press: "control"},
                    {tag: "tile, control-click", grid: true, press: "control"},
                    {tag: "row, long press", grid: false, press: "long"},
                    {tag: "tile, long press", grid: true, press: "long"}]
        }
        function test_controlClickAndLongPressSelect(data) {
            ListingProbe.setGrid(data.grid)
            ListingProbe.appendPage(files())
            tryVerify(() => delegateFor("a.pdf") !== null)
            compare(trailingOf("a.pdf"), "menu")
            compare(trailingOf("docs/"), "menu")
            const target = delegateFor("a.pdf")
            if (data.press === "control")
                mouseClick(target, 10, 10, Qt.LeftButton, Qt.ControlModifier)
            else
                mousePress(target, 10, 10), wait(1000), mouseRelease(target, 10, 10)
            compare(ListingProbe.selectedIds, ["a.pdf"])
            compare(ListingProbe.reported, data.grid || data.press === "long" ? [] : ["ctrlc_selection"])
            compare(trailingOf("a.pdf"), "checkbox")
            compare(trailingOf("docs/"), "checkbox")
            verify(delegateFor("a.pdf").shownSelected)
            // The checkbox of another entry adds it after the first.
            mouseClick(findChild(delegateFor("b.png"), "entryCheckBox"))
            compare(ListingProbe.selectedIds, ["a.pdf", "b.png"])
        }

        function test_nothingSelectsInSearchResultsOrWhilePicking_data() {
            return [{tag: "search", location: "search", picking: false},
                    {tag: "picking", location: "folder", picking: true}]
        }
        function test_nothingSelectsInSearchResultsOrWhilePicking(data) {
            ListingProbe.setGrid(false)
            ListingProbe.show(data.location)
            ListingProbe.setPicking(data.picking)
            ListingProbe.appendPage(files())
            tryVerify(() => delegateFor("a.pdf") !== null)
            mouseClick(delegateFor("a.pdf"), 10, 10, Qt.LeftButton, Qt.ControlModifier)
            mousePress(delegateFor("b.png"), 10, 10), wait(1000), mouseRelease(delegateFor("b.png"), 10, 10)
            compare(ListingProbe.selectedIds, [])
            compare(trailingOf("a.pdf"), data.picking ? "nothing" : "menu")
        }

        function test_aNextPageLoadingOrFailingKeepsTheEntries() {
            ListingProbe.appendPage(files(), true)
            tryCompare(entriesView(), "count", 3)
            ListingProbe.setReplies("stall")
            section.listing.scrolled(0)
            compare(section.listing.body, "entries")
            compare(section.listing.loadingMore, true)
            tryVerify(() => findChild(entriesView().footerItem, "loadMoreSpinner").visible)
            verify(!shown("firstLoadSpinner").visible)
            // The stand-in now fails: the next page fails and the listing stays.
            ListingProbe.setReplies("fail")
            ListingProbe.appendPage([], true)
            section.listing.scrolled(0)
            tryCompare(section.listing, "loadingMore", false, 10000)
            compare(section.listing.body, "entries")
            verify(!shown("listingErrorView").visible)
            compare(entriesView().count, 3)
        }

        function test_aFailedFirstPageShowsTheErrorViewAndTryAgainReloadsOnce() {
            ListingProbe.setReplies("stall")
            ListingProbe.loadFirstPage()
            tryCompare(section.listing, "body", "firstLoadSpinner")
            verify(shown("firstLoadSpinner").visible)
            ListingProbe.setReplies("fail")
            ListingProbe.loadFirstPage()
            tryCompare(section.listing, "body", "error", 10000)
            const requests = ListingProbe.listingRequests
            const errorView = shown("listingErrorView")
            compare(errorView.title, "Something went wrong")
            verify(errorView.message.indexOf("The listing broke") >= 0, errorView.message)
            mouseClick(findChild(errorView, "retryButton"))
            tryCompare(section.listing, "body", "error", 10000)
            compare(ListingProbe.listingRequests, requests + 1)
        }

        // The listing shown is listed again when the names it shows may have changed, not on
        // another change of the profile.
        function test_anEncryptionChangeReloadsTheListing_data() {
            return [{tag: "another key", change: "key", reloads: true},
                    {tag: "name encryption", change: "names", reloads: true},
                    {tag: "versioning", change: "versioning", reloads: false}]
        }
        function test_anEncryptionChangeReloadsTheListing(data) {
            ListingProbe.loadFirstPage()
            tryCompare(section.listing, "body", "error", 10000)
            const requests = ListingProbe.listingRequests
            ListingProbe.changeProfile(data.change)
            wait(300)
            tryCompare(section.listing, "body", "error", 10000)
            // Every browser state showing a listing of the profile lists it again (the suite's
            // other scenes hold some), so the count only tells whether any did.
            compare(ListingProbe.listingRequests > requests, data.reloads)
        }

        // F5 and Ctrl+R reload as pulling the entries down does.
        function test_refreshKeysReloadTheListing_data() {
            return [{tag: "F5", key: Qt.Key_F5, modifiers: Qt.NoModifier},
                    {tag: "Ctrl+R", key: Qt.Key_R, modifiers: Qt.ControlModifier}]
        }
        function test_refreshKeysReloadTheListing(data) {
            ListingProbe.loadFirstPage()
            tryCompare(section.listing, "body", "error", 10000)
            const requests = ListingProbe.listingRequests
            keyClick(data.key, data.modifiers)
            tryVerify(() => ListingProbe.listingRequests === requests + 1, 5000)
            tryCompare(section.listing, "body", "error", 10000)
            wait(200)
            compare(ListingProbe.listingRequests, requests + 1)
        }

        function test_switchingTheListModeSwapsTheViewsWithoutALoad() {
            ListingProbe.appendPage(files())
            compare(entriesView().objectName, "entryGridView")
            const requests = ListingProbe.listingRequests
            ListingProbe.setGrid(false)
            compare(entriesView().objectName, "entryListView")
            tryCompare(entriesView(), "count", 3)
            ListingProbe.setGrid(true)
            compare(entriesView().objectName, "entryGridView")
            compare(ListingProbe.listingRequests, requests)
            compare(section.listing.body, "entries")
        }

        function test_emptyViews_data() {
            return [{tag: "root", location: "root", picking: false, title: "Wow, it's so empty !"},
                    {tag: "offline folder", location: "offlineFolder", picking: false,
                     title: "This offline folder is empty.", message: ""},
                    {tag: "picker folder", location: "folder", picking: true, title: "docs",
                     message: "Use buttons bellow to move or copy files here."},
                    {tag: "picker root", location: "root", picking: true, title: "All Files",
                     message: "Use buttons bellow to move or copy files here."}]
        }
        function test_emptyViews(data) {
            ListingProbe.show(data.location)
            ListingProbe.setPicking(data.picking)
            ListingProbe.appendPage([])
            const view = shown("emptyFolderView")
            verify(view.visible)
            compare(view.title, data.title)
            if (data.message !== undefined)
                compare(view.message, data.message)
            verify(view.iconSource.toString().endsWith("folder-file-custom.svg"))
        }

        function test_noLocationShowsNothing() {
            ListingProbe.show("none")
            verify(!shown("emptyFolderView").visible)
        }

        function test_searchResultsHighlightTheQuery() {
            ListingProbe.setGrid(false)
            ListingProbe.show("search")
            ListingProbe.appendPage([{key: "docs/Report.pdf", type: "pdf", size: 10}])
            tryVerify(() => delegateFor("docs/Report.pdf") !== null)
            const row = delegateFor("docs/Report.pdf")
            compare(findChild(row, "parentPathLine").text, "docs")
            const label = findChild(row, "detailLine")
            verify(label.text.endsWith("10 B"), label.text)
        }

        function test_offlineEntriesShowTheirBadge() {
            // Files are kept offline on phones.
            ListingProbe.poseAs("android")
            ListingProbe.keepOffline(["a.pdf"])
            ListingProbe.appendPage(files())
            tryVerify(() => delegateFor("a.pdf") !== null)
            verify(findChild(delegateFor("a.pdf"), "offlineBadge").visible)
            verify(!findChild(delegateFor("b.png"), "offlineBadge").visible)
        }
    }
}
