import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.SearchProbe
import "qrc:/qml/browser"

// The search screen over a real browser state and an index walked from a bucket of the S3 test
// server: the index prompt by the stored refresh time, searching as one types and on submit, the
// clear button, the type picker and the selected type's chip, the rebuild indicator, and the
// search coming back after a folder opened above it.
Item {
    id: window
    width: 800
    height: 600

    Item { id: anchorItem; anchors.fill: parent }

    Component {
        id: searchScreen
        SearchScreen { anchors.fill: parent }
    }

    TestCase {
        name: "SearchScreen"
        when: windowShown

        function item(root, name) {
            const found = findChild(root, name)
            verify(found, "no item " + name)
            return found
        }

        // A screen whose prompt has run and whose first load has ended.
        function openScreen() {
            const screen = createTemporaryObject(searchScreen, window)
            verify(screen)
            tryCompare(screen, "prompted", true)
            tryCompare(SearchProbe, "loads", 1)
            return screen
        }

        function type(screen, text) {
            screen.field.forceActiveFocus()
            for (let i = 0; i < text.length; ++i)
                keyClick(text[i])
        }

        function init() {
            SearchProbe.reset(anchorItem)
        }

        function cleanup() {
            SearchProbe.releaseRebuild()
            tryCompare(SearchProbe, "rebuilding", false, 10000)
            const dialog = SearchProbe.confirmDialog()
            if (dialog)
                dialog.close()
            tryVerify(() => !SearchProbe.confirmDialog())
            SearchProbe.restoreClock()
        }

        function test_theIndexPrompt_data() {
            const minute = 60000
            return [
                {tag: "nothing stored", age: -1, rebuilding: false, title: "Search data empty",
                 message: "Before you can search, you need to create the search data.\n\nWould you like to start now?",
                 label: "Build", log: []},
                {tag: "nothing stored while rebuilding", age: -1, rebuilding: true, title: "",
                 log: ["INFO Rebuild already running"]},
                {tag: "59 minutes old", age: 59 * minute, rebuilding: false, title: "", log: []},
                {tag: "exactly an hour old", age: 60 * minute, rebuilding: false, title: "", log: []},
                {tag: "61 minutes old", age: 61 * minute, rebuilding: false, title: "Search refresh",
                 message: "Cache is more than an hour old.\n\nWould you like to rebuild it now?",
                 label: "Rebuild", log: []},
            ]
        }
        function test_theIndexPrompt(data) {
            SearchProbe.setStoredAge(data.age)
            if (data.rebuilding)
                SearchProbe.startHeldRebuild()
            openScreen()
            compare(SearchProbe.logLines.filter(line => line.indexOf("Rebuild") >= 0), data.log)
            const dialog = SearchProbe.confirmDialog()
            if (data.title === "") {
                verify(!dialog || !dialog.visible, "a dialog was shown")
                return
            }
            verify(dialog)
            tryCompare(dialog, "opened", true)
            compare(dialog.title, data.title)
            compare(item(dialog, "confirmMessage").text, data.message)
            compare(item(dialog, "confirmAccept").text, data.label)
            // Confirmed: the active profile's index is rebuilt and its time stored.
            mouseClick(item(dialog, "confirmAccept"))
            tryCompare(SearchProbe, "rebuilding", false, 10000)
            tryVerify(() => SearchProbe.storedTime() === SearchProbe.now(), 10000)
        }

        function test_typingSearchesFromThreeCharactersOn() {
            const screen = openScreen()
            type(screen, "re")
            compare(SearchProbe.queryParam("query"), "<none>")
            compare(SearchProbe.loads, 1)
            verify(item(screen, "fileTypePicker").visible)
            type(screen, "p")
            compare(SearchProbe.queryParam("query"), "rep")
            tryCompare(SearchProbe, "loads", 2)
            tryVerify(() => SearchProbe.results().length === 2)
            compare(SearchProbe.results(), ["report-cover.png", "report.pdf"])
            verify(!item(screen, "fileTypePicker").visible)
            verify(item(screen, "searchResults").visible)
        }

        function test_submittingSearchesAtAnyLength() {
            const screen = openScreen()
            type(screen, "b")
            compare(SearchProbe.queryParam("query"), "<none>")
            keyClick(Qt.Key_Return)
            compare(SearchProbe.queryParam("query"), "b")
            tryVerify(() => SearchProbe.results().length === 2)
            compare(SearchProbe.results(), ["ab.txt", "beach.jpg"])
        }

        function test_theClearButtonShowsWithAQueryAndClearsIt() {
            const screen = openScreen()
            const clear = item(screen, "clearButton")
            verify(!clear.visible)
            type(screen, "rep")
            verify(clear.visible)
            mouseClick(clear)
            compare(SearchProbe.queryParam("query"), "<none>")
            compare(screen.field.text, "")
            verify(!clear.visible)
            verify(item(screen, "fileTypePicker").visible)
        }

        function test_aPickerChipFiltersByKind() {
            const screen = openScreen()
            const picker = item(screen, "fileTypePicker")
            compare(item(picker, "fileTypesHeading").text, "File types")
            const kinds = ["folder", "pdf", "image", "word", "text", "spreadsheet", "powerPoint", "audio", "video", "archive"]
            const labels = ["Folders", "PDFs", "Photos & images", "Word documents", "Text files", "Spreadsheets",
                            "Presentations", "Audio", "Video", "Archives"]
            let previous = null
            for (let i = 0; i < kinds.length; ++i) {
                const chip = item(picker, "typeChip_" + kinds[i])
                compare(chip.text, labels[i])
                verify(chip.iconSource.toString().indexOf("-file-custom.svg") >= 0, chip.iconSource)
                // A wrap: each chip follows the one before it, in reading order.
                if (previous)
                    verify(chip.y > previous.y || (chip.y === previous.y && chip.x > previous.x))
                previous = chip
            }
            screen.field.forceActiveFocus()
            mouseClick(item(picker, "typeChip_image"))
            compare(SearchProbe.queryParam("type"), "image")
            verify(!screen.field.activeFocus)
            tryVerify(() => SearchProbe.results().length === 2)
            compare(SearchProbe.results(), ["beach.jpg", "report-cover.png"])
            verify(!picker.visible)
            const selected = item(screen, "selectedTypeChip")
            verify(selected.visible)
            compare(selected.text, "image")
            verify(selected.iconSource.toString().indexOf("image-file-custom.svg") >= 0, selected.iconSource)
        }

        function test_deletingTheChipOfATypeAloneBringsThePickerBackWithoutALoad() {
            const screen = openScreen()
            mouseClick(item(screen, "typeChip_folder"))
            tryCompare(SearchProbe, "loads", 2)
            tryVerify(() => SearchProbe.results().length === 3)
            // The chip lays out its row when it first shows.
            waitForItemPolished(item(screen, "selectedTypeChip").contentItem)
            mouseClick(item(item(screen, "selectedTypeChip"), "chipDelete"))
            compare(SearchProbe.queryParam("type"), "<none>")
            verify(item(screen, "fileTypePicker").visible)
            verify(!item(screen, "selectedTypeChip").visible)
            compare(SearchProbe.loads, 2)
        }

        function test_theIndicatorShowsWhileARebuildRuns() {
            const screen = openScreen()
            const indicator = item(screen, "rebuildIndicator")
            const button = item(screen, "rebuildButton")
            verify(button.visible)
            verify(!indicator.visible)
            SearchProbe.startHeldRebuild()
            tryVerify(() => indicator.visible)
            verify(!button.visible)
            compare(indicator.width, 22)
            compare(indicator.height, 22)
            SearchProbe.releaseRebuild()
            tryCompare(SearchProbe, "rebuilding", false, 10000)
            verify(button.visible)
            verify(!indicator.visible)
        }

        function test_theSearchComesBackAfterThePagesAboveIt_data() {
            return [{tag: "a folder", anotherSearch: false}, {tag: "a folder and another search", anotherSearch: true}]
        }
        function test_theSearchComesBackAfterThePagesAboveIt(data) {
            const screen = openScreen()
            type(screen, "rep")
            tryVerify(() => SearchProbe.results().length === 2)
            SearchProbe.openFolder("docs/")
            compare(SearchProbe.locationKind(), "FolderLocation")
            if (data.anotherSearch) {
                const above = createTemporaryObject(searchScreen, window)
                tryCompare(above, "prompted", true)
                type(above, "beach")
                tryVerify(() => SearchProbe.results().length === 1)
                above.destroy()
                SearchProbe.openFolder("docs/")
            }
            screen.pageActivated()
            compare(SearchProbe.locationKind(), "SearchResultsLocation")
            compare(SearchProbe.queryParam("query"), "rep")
            tryVerify(() => SearchProbe.results().length === 2)
            compare(SearchProbe.results(), ["report-cover.png", "report.pdf"])
        }
    }
}
