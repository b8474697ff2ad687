import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.Feedback
import Tessary.BackupProbe
import "qrc:/qml/backup"

// The backup page over the real backup service posing as Android: a temporary Pictures tree, a
// bucket of the S3 test server, the cross-isolate lock held by a second thread.
Item {
    id: window
    width: 720
    height: 900

    Component {
        id: controllerPage
        BackupControllerPage { anchors.fill: parent }
    }

    TestCase {
        id: test
        name: "BackupControllerPage"
        when: windowShown

        function item(root, name) {
            const found = findChild(root, name)
            verify(found, "no item " + name)
            return found
        }

        function numbers(page) {
            return ["totalCard", "backedUpCard", "remainderCard"].map(function(name) {
                return item(item(page, name), "infoCardNumber").text
            })
        }

        function openPage() {
            const page = createTemporaryObject(controllerPage, window)
            verify(page)
            return page
        }

        function init() {
            BackupProbe.dismissWarning()
            BackupProbe.clearPictures()
            BackupProbe.addPicture("Camera/a.jpg", "red")
            BackupProbe.addPicture("Camera/b.jpg", "green")
            BackupProbe.addPicture("Screenshots/s.png", "blue")
            BackupProbe.useFreshProfile()
        }

        function cleanup() {
            BackupProbe.holdPasses(false)
            BackupProbe.releaseLock()
            tryVerify(function() { return BackupProbe.progress() !== "BackupProgressEnum.inProgress" }, 20000)
        }

        function test_numbersReadDotsBeforeTheLoad() {
            const page = openPage()
            compare(numbers(page), ["...", "...", "..."])
            tryCompare(page.state, "albumsLoaded", true)
            compare(numbers(page), ["0", "0", "0"])
            compare(item(page, "actionButton").enabled, false)
        }

        function test_albumsCardLines_data() {
            return [
                {tag: "none selected", selected: [], excluded: [], line: "No album selected", excludedLine: ""},
                {tag: "the whole gallery", selected: ["isAll"], excluded: [], line: "Selected: Recents (All)",
                 excludedLine: ""},
                {tag: "two albums, one excluded", selected: ["isAll", "Camera/"], excluded: ["Screenshots/"],
                 line: "Selected: Recents (All), Camera", excludedLine: "Excluded: Screenshots"},
            ]
        }
        function test_albumsCardLines(data) {
            BackupProbe.loadInfo()
            BackupProbe.select(data.selected, data.excluded)
            const page = openPage()
            compare(item(page, "selectedLine").text, data.line)
            compare(item(page, "excludedLine").text, data.excludedLine)
            compare(item(page, "excludedLine").visible, data.excludedLine !== "")
            if (data.excludedLine !== "")
                compare(String(item(page, "excludedLine").color), "#f44336")
        }

        function test_startUploadsTheRemainderAndTheNumbersFollow() {
            BackupProbe.loadInfo()
            BackupProbe.select(["isAll"], ["Screenshots/"])
            BackupProbe.addBackupItem("left from an earlier pass")
            const page = openPage()
            tryCompare(page.state, "albumsLoaded", true)
            tryCompare(page.state, "totalCount", 2)
            compare(numbers(page), ["2", "0", "2"])
            const button = item(page, "actionButton")
            compare(button.text, "Start backup")
            verify(button.enabled)
            mouseClick(button)
            compare(BackupProbe.backupItemCount(), 0)
            tryCompare(page.state, "progress", "idle", 20000)
            tryCompare(page.state, "backedUpCount", 2, 20000)
            compare(numbers(page), ["2", "2", "0"])
            compare(button.enabled, false)
            compare(BackupProbe.objectKeys(), ["Automatic upload/Pixel 7/a.jpg", "Automatic upload/Pixel 7/b.jpg"])
            compare(BackupProbe.reported, ["photo_backup"])
        }

        function test_everythingBackedUpLeavesNothingToStart() {
            BackupProbe.loadInfo()
            BackupProbe.select(["Camera/"])
            BackupProbe.runPass()
            const page = openPage()
            tryCompare(page.state, "albumsLoaded", true)
            tryCompare(page.state, "backedUpCount", 2)
            compare(numbers(page), ["2", "2", "0"])
            compare(item(page, "actionButton").enabled, false)
        }

        function test_cancelShowsDuringThePass() {
            BackupProbe.loadInfo()
            BackupProbe.select(["Camera/"])
            const page = openPage()
            tryCompare(page.state, "remainderCount", 2)
            BackupProbe.holdPasses(true)
            const button = item(page, "actionButton")
            mouseClick(button)
            tryCompare(page.state, "progress", "inProgress")
            compare(button.text, "Cancel")
            verify(button.enabled)
            compare(String(button.Material.accent), "#f44336")
            mouseClick(button)
            compare(page.state.progress, "idle")
            compare(button.text, "Start backup")
            BackupProbe.holdPasses(false)
        }

        function test_aBackgroundRunDisablesTheActions() {
            BackupProbe.loadInfo()
            BackupProbe.select(["Camera/"])
            const page = openPage()
            tryCompare(page.state, "remainderCount", 2)
            verify(item(page, "selectButton").enabled)
            compare(item(page, "inBackgroundCard").visible, false)
            BackupProbe.holdLockElsewhere()
            tryCompare(page.state, "inBackground", true)
            verify(item(page, "inBackgroundCard").visible)
            compare(item(page, "selectButton").enabled, false)
            compare(item(page, "actionButton").enabled, false)
            compare(item(page, "actionButton").text, "Start backup")
        }

        function test_autoBackupSwitch() {
            const page = openPage()
            tryCompare(page.state, "albumsLoaded", true)
            compare(item(page, "autoBackupTitle").text, "Automatic backup is off")
            const button = item(page, "autoBackupButton")
            compare(button.text, "Turn on automatic backup")
            mouseClick(button)
            tryCompare(page.state, "autoBackup", true)
            compare(item(page, "autoBackupTitle").text, "Automatic backup is on")
            compare(button.text, "Turn off automatic backup")
            compare(BackupProbe.reported, ["photo_backup"])
            mouseClick(button)
            tryCompare(page.state, "autoBackup", false)
            compare(BackupProbe.reported, ["photo_backup"])
        }

        function test_theWarningShowsOnce() {
            BackupProbe.forgetWarning()
            BackupProbe.attachWindow(window)
            let page = openPage()
            tryVerify(function() { return BackupProbe.warningDialog() !== null })
            const dialog = BackupProbe.warningDialog()
            compare(item(dialog, "warningTitle").text, "Early release")
            compare(String(item(dialog, "warningIcon").color), "#ffa500")
            compare(item(dialog, "warningMessage").text.split("\n"), [
                "Media backup is a brand new feature. Please be aware the risks and don't use it as the only tool to backup your valuable moments.",
                "We would appreciate your feedback. Thank you."])
            mouseClick(item(dialog, "warningConfirm"))
            tryVerify(function() { return BackupProbe.warningDialog() === null })
            page.destroy()
            page = openPage()
            tryCompare(page.state, "albumsLoaded", true)
            wait(100)
            compare(BackupProbe.warningDialog(), null)
        }

        function test_aReturnToTheForegroundRefreshesOnlyWhenNoPassRuns() {
            BackupProbe.loadInfo()
            BackupProbe.select(["Camera/"])
            BackupProbe.setAppState("resumed")
            const page = openPage()
            tryCompare(page.state, "albumsLoaded", true)
            let listings = BackupProbe.albumListings
            BackupProbe.setAppState("paused")
            BackupProbe.setAppState("resumed")
            tryVerify(function() { return BackupProbe.albumListings > listings })

            BackupProbe.holdPasses(true)
            mouseClick(item(page, "actionButton"))
            tryCompare(page.state, "progress", "inProgress")
            wait(50)
            listings = BackupProbe.albumListings
            BackupProbe.setAppState("paused")
            BackupProbe.setAppState("resumed")
            wait(200)
            compare(BackupProbe.albumListings, listings)
            BackupProbe.holdPasses(false)
            tryCompare(page.state, "progress", "idle", 20000)
        }

        // The page with counts for a person to look at, saved under the build tree
        // (tests/backup/screenshots.sh renders it under xvfb).
        function test_screenshots() {
            BackupProbe.loadInfo()
            BackupProbe.select(["isAll", "Camera/"], ["Screenshots/"])
            const page = openPage()
            tryCompare(page.state, "remainderCount", 2)
            waitForRendering(page)
            grabImage(page).save(BackupProbe.artefactDir + "/backup-controller.png")
        }
    }
}
