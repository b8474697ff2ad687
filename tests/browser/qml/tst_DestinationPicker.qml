import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.EntryActionsProbe
import Tessary.EntrySheetProbe
import Tessary.ListingProbe
import Tessary.PickerProbe
import Tessary.Core
import "qrc:/qml/shell"

// The move/copy destination picker in the app's navigator over a bucket of the S3 test server:
// its frame, what taps do while picking, a move through it, and back out of it.
Item {
    id: root
    width: 800
    height: 600

    Component {
        id: navigatorComponent
        AppShellNavigator {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "DestinationPicker"
        when: windowShown

        property var navigator: null

        function init() {
            EntryActionsProbe.reset(root, "absent")
            PickerProbe.fillBucket(["a.txt", "b.txt", "docs/", "docs/inner.txt", "docs/sub/"])
            navigator = createTemporaryObject(navigatorComponent, root)
            waitForPage("HomeScreen")
            waitForEntries(["a.txt", "b.txt", "docs/"])
        }

        function screen() { return navigator.currentItem ? navigator.currentItem.screen : null }
        function waitForPage(name) {
            tryVerify(() => screen() !== null && screen().objectName === name && !navigator.busy, 10000)
        }
        function routeNames() { return Core.router.pages.map(page => page.name) }
        function delegateFor(id) {
            const loader = findChild(screen().body, "entriesLoader")
            const view = loader ? loader.item : null
            if (!view)
                return null
            for (let i = 0; i < view.contentItem.children.length; ++i) {
                const item = view.contentItem.children[i]
                if (item.id === id)
                    return item
            }
            return null
        }
        function trailingOf(id) {
            return findChild(delegateFor(id), "entryCheckBox").visible ? "checkbox"
                   : findChild(delegateFor(id), "entryMenuButton").visible ? "menu" : "nothing"
        }
        function waitForEntries(ids) {
            tryVerify(() => ids.every(id => delegateFor(id) !== null), 10000)
        }
        function openPicker(hideCopy) {
            PickerProbe.start(["a.txt"], hideCopy)
            waitForPage("DestinationPickerScreen")
            waitForEntries(["a.txt", "b.txt", "docs/"])
        }

        function test_frame_data() {
            return [{tag: "move and copy", hideCopy: false}, {tag: "move only", hideCopy: true}]
        }
        function test_frame(data) {
            openPicker(data.hideCopy)
            const picker = screen()
            compare(routeNames(), ["/", "destinationPicker"])
            compare(findChild(picker, "pickerTitleText").text, "All Files")
            compare(findChild(picker, "pickerSubtitleText").text, "Choose a destination folder")
            verify(findChild(picker, "newFolderButton").visible)
            verify(findChild(picker, "backButton").visible)
            compare(findChild(picker, "moveHereButton").text, "MOVE HERE")
            compare(findChild(picker, "copyHereButton").visible, !data.hideCopy)
            compare(findChild(picker, "copyHereButton").text, "COPY HERE")
            compare(findChild(picker, "copyHerePlace").visible, data.hideCopy)
            compare(picker.appFrame, false, "no bottom navigation")
            compare(navigator.currentItem.hasDrawer, false)
            verify(PickerProbe.picking)
        }

        function test_whilePickingTapsOnlyWalkIntoFolders() {
            openPicker(false)
            for (const id of ["a.txt", "docs/"])
                compare(trailingOf(id), "nothing", id)
            mouseClick(delegateFor("b.txt"), 10, 10, Qt.LeftButton, Qt.ControlModifier)
            mousePress(delegateFor("b.txt"), 10, 10), wait(1000), mouseRelease(delegateFor("b.txt"), 10, 10)
            compare(ListingProbe.selectedIds, [])
            compare(routeNames(), ["/", "destinationPicker"], "a file tap opens nothing")

            mouseClick(delegateFor("docs/"), 10, 10)
            tryCompare(navigator, "depth", 3)
            waitForPage("DestinationPickerScreen")
            compare(routeNames(), ["/", "destinationPicker", "destinationPicker"])
            tryCompare(findChild(screen(), "pickerTitleText"), "text", "docs")
            waitForEntries(["docs/sub/", "docs/inner.txt"])
        }

        function test_aMoveThroughThePickerShowsTheDestination() {
            openPicker(false)
            mouseClick(delegateFor("docs/"), 10, 10)
            tryCompare(navigator, "depth", 3)
            waitForEntries(["docs/sub/", "docs/inner.txt"])

            mouseClick(findChild(screen(), "moveHereButton"))
            waitForPage("FolderScreen")
            compare(routeNames(), ["/", "folder"])
            waitForEntries(["docs/sub/", "docs/a.txt", "docs/inner.txt"])
            compare(PickerProbe.storedKeys(), ["b.txt", "docs/", "docs/a.txt", "docs/inner.txt", "docs/sub/"])
            verify(!PickerProbe.picking)
        }

        function openNewFolderDialog() {
            mouseClick(findChild(screen(), "newFolderButton"))
            tryVerify(() => EntrySheetProbe.sheet() && EntrySheetProbe.sheet().opened)
            const dialog = EntrySheetProbe.sheet()
            compare(dialog.title, "Create folder")
            return dialog
        }

        function test_aNewFolderOpensAsTheNextPickerPageWithoutAListing() {
            openPicker(false)
            const loads = PickerProbe.loads
            const dialog = openNewFolderDialog()
            findChild(dialog.contentItem, "entrySheetName").text = "new"
            mouseClick(findChild(dialog.footer, "entrySheetSubmit"))
            tryVerify(() => !EntrySheetProbe.sheet())
            tryCompare(navigator, "depth", 3)
            waitForPage("DestinationPickerScreen")
            compare(routeNames(), ["/", "destinationPicker", "destinationPicker"])
            tryCompare(findChild(screen(), "pickerTitleText"), "text", "new")
            compare(PickerProbe.loads, loads, "the new folder is shown without a listing request")
            verify(findChild(screen().body, "emptyFolderView").visible)
            verify(PickerProbe.picking)
            compare(PickerProbe.storedKeys(), ["a.txt", "b.txt", "docs/", "docs/inner.txt", "docs/sub/", "new/"])
        }

        function test_dismissingTheNewFolderDialogChangesNothing() {
            openPicker(false)
            const loads = PickerProbe.loads
            const dialog = openNewFolderDialog()
            mouseClick(findChild(dialog.footer, "entrySheetCancel"))
            tryVerify(() => !EntrySheetProbe.sheet())
            wait(100)
            compare(routeNames(), ["/", "destinationPicker"])
            compare(navigator.depth, 2)
            compare(PickerProbe.loads, loads)
            verify(PickerProbe.picking)
            compare(PickerProbe.storedKeys(), ["a.txt", "b.txt", "docs/", "docs/inner.txt", "docs/sub/"])
        }

        function test_backFromTheFirstPickerPageEndsThePick() {
            openPicker(false)
            mouseClick(findChild(screen(), "backButton"))
            waitForPage("HomeScreen")
            compare(routeNames(), ["/"])
            verify(!PickerProbe.picking)
            waitForEntries(["a.txt"])
            compare(trailingOf("a.txt"), "menu")
        }
    }
}
