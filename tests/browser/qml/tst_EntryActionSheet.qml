import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.EntryActionsProbe

// The entry menu's sheet, opened by showEntryActions over the real router.
Item {
    id: window
    width: 600
    height: 700

    Item { id: anchorItem; anchors.fill: parent }

    TestCase {
        name: "EntryActionSheet"
        when: windowShown

        function sheet() { return EntryActionsProbe.sheet() }
        function row(name) { return findChild(sheet().contentItem, "entryAction_" + name) }

        function init() {
            EntryActionsProbe.reset(anchorItem, "absent")
        }

        function cleanup() {
            if (sheet())
                sheet().close()
            tryVerify(() => !sheet())
        }

        function openedSheet(kind, types) {
            EntryActionsProbe.openMenu(kind, types)
            tryVerify(() => sheet() && sheet().opened)
            return sheet()
        }

        // The rows, top to bottom, as "name:label".
        function rows(names) {
            const shown = []
            let lastY = -1
            for (const name of names) {
                const item = row(name)
                verify(item, name)
                verify(item.mapToItem(null, 0, 0).y > lastY, name + " below the row before it")
                lastY = item.mapToItem(null, 0, 0).y
                shown.push(name + ":" + item.text)
            }
            return shown
        }

        function test_rowsInTheLocationsOrder() {
            openedSheet("root", ["image"])
            compare(rows(["open", "preview", "shareableLink", "rename", "move", "download", "showVersions", "delete"]),
                    ["open:Open", "preview:Preview", "shareableLink:Share link", "rename:Rename",
                     "move:Move / Copy", "download:Download", "showVersions:Show versions", "delete:Delete"])
            verify(!row("previewAsText"))
            verify(!row("downloadZip"))
        }

        // The summary of the entries heads the rows: one entry's name, or the count of several.
        function test_rowsUnderTheirHeader_data() {
            return [{tag: "one image", types: ["image"], header: "docs/file.image", icon: true,
                     rows: ["open", "preview", "shareableLink", "rename", "move", "download", "showVersions", "delete"]},
                    {tag: "two files", types: ["image", "pdf"], header: "2 Items", icon: false,
                     rows: ["shareableLink", "move", "downloadZip", "delete"]}]
        }
        function test_rowsUnderTheirHeader(data) {
            openedSheet("root", data.types)
            const header = findChild(sheet().contentItem, "selectionSummaryHeader")
            compare(findChild(header, "summaryText").text, data.header)
            compare(findChild(header, "summaryIcon").visible, data.icon)
            const divider = findChild(sheet().contentItem, "summaryDivider")
            verify(header.mapToItem(null, 0, 0).y < divider.mapToItem(null, 0, 0).y)
            verify(divider.mapToItem(null, 0, 0).y < row(data.rows[0]).mapToItem(null, 0, 0).y)
            compare(rows(data.rows).length, data.rows.length)
        }

        function test_tapClosesTheSheetAnswersAndThenRuns() {
            openedSheet("root", ["image"])
            mouseClick(row("preview"))
            tryCompare(EntryActionsProbe, "result", "preview")
            tryCompare(EntryActionsProbe, "routeName", "filePreview")
            verify(!EntryActionsProbe.sheetOpenAtNavigation, "the sheet had closed when the run navigated")
            tryVerify(() => !sheet())
        }

        function test_dismissingAnswersNothingAndRunsNothing() {
            openedSheet("root", ["image"])
            mouseClick(anchorItem, anchorItem.width / 2, 10) // the scrim above the sheet
            tryCompare(EntryActionsProbe, "result", "none")
            tryVerify(() => !sheet())
            wait(50)
            compare(EntryActionsProbe.routeName, "/")
            compare(EntryActionsProbe.toasts, [])
        }

        // The trash's rows follow the active profile's versioning flag, read when the menu opens.
        function test_trashRowsFollowTheProfilesVersioning() {
            EntryActionsProbe.reset(anchorItem, "false")
            openedSheet("trash", ["image"])
            compare(rows(["restore", "deleteForever"]), ["restore:Restore", "deleteForever:Delete forever"])
            verify(!row("restoreVersion"))
            sheet().close()
            tryCompare(EntryActionsProbe, "result", "none")
            tryVerify(() => !sheet())

            EntryActionsProbe.reset(anchorItem, "absent")
            openedSheet("trash", ["image"])
            compare(rows(["restoreVersion", "deleteVersionsForever", "showVersions"]),
                    ["restoreVersion:Restore", "deleteVersionsForever:Delete all versions", "showVersions:Show versions"])
            verify(!row("restore"))
        }

        // A received share's page has no active profile of its own.
        function test_receivedShareWithoutAnActiveProfile() {
            EntryActionsProbe.reset(anchorItem, "none")
            openedSheet("shared", ["image"])
            compare(rows(["open", "preview", "download"]), ["open:Open", "preview:Preview", "download:Download"])
        }

        // Deleting needs the active profile, which is gone by the time the row runs.
        function test_aFailedRunShowsAnErrorToast() {
            openedSheet("root", ["image"])
            EntryActionsProbe.reset(anchorItem, "none")
            mouseClick(row("delete"))
            tryCompare(EntryActionsProbe, "result", "delete")
            tryCompare(EntryActionsProbe, "toasts", ["NoActiveProfileError"])
            compare(EntryActionsProbe.toastColors, ["#f44336"])
        }
    }
}
