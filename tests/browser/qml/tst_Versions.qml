import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.VersionsProbe
import "qrc:/qml/browser"

// The delete confirmation's two wordings, the versions screen's tiles and listing failure, and
// which actions the versions sheet offers, over an S3 stand-in.
Item {
    id: window
    width: 600
    height: 700

    Item { id: anchorItem; anchors.fill: parent }

    Component {
        id: versionsScreen
        VersionsScreen { anchors.fill: parent }
    }

    TestCase {
        name: "Versions"
        when: windowShown

        function item(root, name) {
            const found = findChild(root, name)
            verify(found, "no item " + name)
            return found
        }

        function openScreen(mode) {
            VersionsProbe.reset(anchorItem, mode)
            const screen = createTemporaryObject(versionsScreen, window, {arguments: {path: "a.txt"}})
            tryVerify(() => !screen.state.loading)
            return screen
        }

        function closePopup(name) {
            const popup = VersionsProbe.popup(name)
            if (popup)
                popup.close()
            tryVerify(() => !VersionsProbe.popup(name) || !VersionsProbe.popup(name).visible)
        }

        function test_deleteConfirmationWording_data() {
            return [
                {tag: "own bucket", managed: false,
                 message: "Are you sure you want to delete selected objects?\n"
                          + "If your bucket supports versioning, your object will be versioned.\n\n"
                          + "Hard delete removes an object and deletes its latest version."},
                {tag: "managed", managed: true,
                 message: "Are you sure you want to delete selected objects?\n"
                          + "Your objects will be versioned according to your account settings.\n\n"
                          + "Hard delete removes an object and won't keep version for a future restore."},
            ]
        }

        function test_deleteConfirmationWording(data) {
            VersionsProbe.reset(anchorItem, "versions", data.managed)
            VersionsProbe.startDelete()
            tryVerify(() => VersionsProbe.popup("deleteConfirmDialog") && VersionsProbe.popup("deleteConfirmDialog").opened)
            const dialog = VersionsProbe.popup("deleteConfirmDialog")
            compare(dialog.title, "Confirm deletion")
            compare(item(dialog.contentItem, "deleteConfirmMessage").text, data.message)
            const hard = item(dialog.footer, "deleteConfirmHard")
            const cancel = item(dialog.footer, "deleteConfirmCancel")
            const remove = item(dialog.footer, "deleteConfirmDelete")
            compare([hard.text, cancel.text, remove.text], ["Hard delete", "Cancel", "Delete"])
            verify(hard.x < cancel.x && cancel.x < remove.x, "Hard delete first, Delete last")
            verify(cancel.x - (hard.x + hard.width) > remove.x - (cancel.x + cancel.width),
                   "Hard delete stands apart at the start")
            mouseClick(cancel)
            tryVerify(() => !VersionsProbe.popup("deleteConfirmDialog") || !VersionsProbe.popup("deleteConfirmDialog").visible)
        }

        function test_tilesShowMarkersAndBareETags() {
            const screen = openScreen("versions")
            compare(item(screen, "versionsTitle").text, "Versions: a.txt")
            const list = item(screen, "scrollControllerVersion")
            verify(list.visible)
            compare(list.count, 2, "a.txt.bak's versions are not a.txt's")
            list.forceLayout()
            const marker = list.itemAtIndex(0)
            const older = list.itemAtIndex(1)
            compare(item(marker, "versionSubtitle").text, "Entry deleted")
            compare(item(older, "versionSubtitle").text, "Size: 12B \u00B7 eTag: abc")
            verify(Qt.colorEqual(item(marker, "versionMore").iconColor, screen.latestColor), "the latest is green")
            verify(!Qt.colorEqual(item(older, "versionMore").iconColor, screen.latestColor))
        }

        function test_listingFailureShowsTheCleanedMessage() {
            const screen = openScreen("forbidden")
            const error = item(screen, "versionsError")
            verify(error.visible)
            compare(item(error, "errorTitle").text, "Something went wrong")
            compare(item(error, "errorMessage").text, "Access Denied")
            verify(!item(screen, "scrollControllerVersion").visible)
        }

        function test_sheetOffersWhatTheVersionAllows_data() {
            return [
                {tag: "delete marker", kind: "marker", rows: ["delete"]},
                {tag: "latest version", kind: "latest", rows: ["open", "preview", "download", "delete"]},
                {tag: "older version", kind: "older", rows: ["open", "preview", "download", "delete", "restore"]},
            ]
        }

        function test_sheetOffersWhatTheVersionAllows(data) {
            VersionsProbe.reset(anchorItem, "versions")
            VersionsProbe.openSheet(data.kind)
            tryVerify(() => VersionsProbe.popup("entryActionSheet") && VersionsProbe.popup("entryActionSheet").opened)
            const sheet = VersionsProbe.popup("entryActionSheet")
            const shown = []
            for (const name of ["open", "preview", "download", "delete", "restore"])
                if (findChild(sheet.contentItem, "entryAction_" + name))
                    shown.push(name)
            compare(shown, data.rows)
            sheet.close()
            tryCompare(VersionsProbe, "sheetResult", "none")
            tryVerify(() => !VersionsProbe.popup("entryActionSheet"))
        }
    }
}
