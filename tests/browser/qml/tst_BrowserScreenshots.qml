import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Tessary.AddContentProbe
import Tessary.EntryActionsProbe
import Tessary.ListingProbe

// The browser screens in the states a person should look at, saved as PNGs in the build tree
// (tests/browser/screenshots.sh takes them under Xvfb, where Material backgrounds render fully).
Pane {
    id: root
    width: 900
    height: 600
    padding: 0
    Material.theme: Material.Light

    TestCase {
        name: "BrowserScreenshots"
        when: windowShown

        function files() {
            return [{key: "docs/", type: "folder"}, {key: "photos/", type: "folder"},
                    {key: "Report.pdf", type: "pdf", size: 2048}, {key: "holiday.png", type: "image", size: 1536000},
                    {key: "talk.mp4", type: "video", size: 73400320}, {key: "notes.txt", type: "text", size: 512},
                    {key: "budget.xlsx", type: "spreadsheet", size: 30720}]
        }

        function shoot(label, file, args, scene) {
            EntryActionsProbe.reset(root, "absent")
            ListingProbe.reset()
            const component = Qt.createComponent("qrc:/qml/browser/" + file + ".qml")
            compare(component.status, Component.Ready, component.errorString())
            const screen = createTemporaryObject(component, root, {arguments: args, openDrawer: function() {},
                                                                   width: root.width, height: root.height})
            ListingProbe.appendPage(files())
            scene(screen)
            wait(400)
            grabImage(root).save(ListingProbe.artefactDir + "/" + label + ".png")
            const sheet = EntryActionsProbe.sheet()
            if (sheet)
                sheet.close()
            tryVerify(() => !EntryActionsProbe.sheet())
        }

        function test_addContentSheet() {
            shoot("browser-add-content-sheet", "HomeScreen", {}, function (screen) {
                ListingProbe.setGrid(false)
                AddContentProbe.reset(root)
                AddContentProbe.open()
                tryVerify(() => AddContentProbe.sheet() && AddContentProbe.sheet().opened)
            })
            AddContentProbe.sheet().close()
            tryVerify(() => !AddContentProbe.sheet())
        }

        function test_screenshots() {
            shoot("browser-home-list", "HomeScreen", {}, function (screen) { ListingProbe.setGrid(false) })
            shoot("browser-home-grid", "HomeScreen", {}, function (screen) {})
            shoot("browser-destination-picker", "DestinationPickerScreen", {location: null}, function (screen) {
                ListingProbe.setPicking(true)
                ListingProbe.setGrid(false)
            })
            shoot("browser-folder-back-button", "FolderScreen", ListingProbe.folderArguments("folder"), function (screen) {
                ListingProbe.setGrid(false)
            })
            shoot("browser-selection-sheet", "HomeScreen", {}, function (screen) {
                ListingProbe.setGrid(false)
                ListingProbe.select("Report.pdf")
                ListingProbe.select("holiday.png")
                mouseClick(findChild(screen.appBar, "selectionActionsButton"))
                tryVerify(() => EntryActionsProbe.sheet() && EntryActionsProbe.sheet().opened)
            })
            shoot("browser-sort-menu", "HomeScreen", {}, function (screen) {
                ListingProbe.setGrid(false)
                const toolbar = findChild(screen.body, "listingToolbar")
                mouseClick(findChild(toolbar, "sortMenuButton"))
                tryVerify(() => findChild(toolbar, "sortMenu").opened)
            })
        }
    }
}
