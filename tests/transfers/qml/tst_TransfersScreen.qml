import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Tessary.Feedback
import Tessary.TransfersProbe

// The transfers screen over a real transfer manager: tabs, rows, their actions and the texts the
// user reads.
Item {
    id: window
    width: 700
    height: 800

    Component {
        id: screenComponent
        Loader {
            property string location: "/transfers"
            width: window.width
            height: window.height
            Component.onCompleted: setSource("qrc:/qml/transfers/TransfersScreen.qml",
                                             {route: {location: location}, arguments: {filterIndex: 1}})
        }
    }

    SignalSpy {
        id: snacks
        target: Feedback
        signalName: "snackRequested"
    }

    TestCase {
        id: test
        name: "TransfersScreen"
        when: windowShown

        property var screen: null

        function init() {
            TransfersProbe.clear()
            snacks.clear()
        }

        function open(location) {
            const loader = createTemporaryObject(screenComponent, window, {location: location || "/transfers"})
            tryCompare(loader, "status", Loader.Ready)
            screen = loader.item
            waitForRendering(screen)
            return screen
        }

        function item(parent, name) {
            const found = findChild(parent, name)
            verify(found, "no item " + name)
            return found
        }

        function showTab(index) {
            mouseClick(item(screen, "tab_" + ["Waiting", "Running", "Done", "Failed"][index]))
            tryCompare(screen, "currentTab", index)
            const list = item(screen, "transferStatusList_" + index)
            waitForRendering(list)
            return list
        }

        function tile(list, name) {
            return item(list, "transferTile_" + name)
        }

        function snackTexts() {
            const texts = []
            for (let i = 0; i < snacks.count; ++i)
                texts.push(snacks.signalArguments[i][0])
            return texts
        }

        function press(name) {
            const button = item(screen, name)
            verify(button.visible, name + " is not shown")
            mouseClick(button)
        }

        function test_emptyTabsShowTheEmptyView() {
            open()
            for (let tab = 0; tab < 4; ++tab) {
                const list = showTab(tab)
                const empty = item(list, "noTransfersView")
                verify(empty.visible)
                compare(item(empty, "errorTitle").text, "No file transfers")
                compare(item(empty, "errorMessage").text, "Relevant transfers will appear here")
                compare(item(empty, "errorIcon").source.toString(), "qrc:/qml/transfers/icons/transfer-files.svg")
                verify(item(empty, "errorIcon").status === Image.Ready, "the icon draws")
                verify(!item(empty, "retryButton").visible)
                verify(!item(list, "transferList").visible)
            }
        }

        function test_opensOnTheTabOfItsLocation_data() {
            return [
                {tag: "the route", location: "/transfers", tab: 1},
                {tag: "done", location: "/transfers?tab=2", tab: 2},
                {tag: "waiting", location: "/transfers?tab=0", tab: 0},
                {tag: "unknown tab", location: "/transfers?tab=7", tab: 1},
            ]
        }
        function test_opensOnTheTabOfItsLocation(data) {
            compare(open(data.location).currentTab, data.tab)
            compare(item(screen, "cancelAllButton").visible, data.tab === 1)
            compare(item(screen, "retryAllButton").visible, data.tab === 3)
            verify(item(screen, "deleteAllButton").visible)
        }

        function test_openTransfersScreenPushesTheTab() {
            TransfersProbe.openScreen(3)
            tryVerify(function() { return TransfersProbe.routerLocation() === "/transfers?tab=3" })
            compare(open(TransfersProbe.routerLocation()).currentTab, 3)
        }

        function test_queuedSnackbarViewOpensRunning() {
            TransfersProbe.showQueuedSnackbar(3)
            compare(snacks.count, 1)
            const args = snacks.signalArguments[0]
            compare(args[0], "Queued 3 item(s) for upload.")
            compare(args[2], 4000)
            compare(args[3], "View")
            Feedback.triggerSnackAction(args[4])
            tryVerify(function() { return TransfersProbe.routerLocation() === "/transfers?tab=1" })
        }

        function test_queuedOnIOSOpensRunningAfterASecond() {
            TransfersProbe.openScreen(2)
            tryVerify(function() { return TransfersProbe.routerLocation() === "/transfers?tab=2" })
            const depth = TransfersProbe.routerDepth()
            TransfersProbe.showQueuedSnackbar(2, true)
            compare(snacks.count, 0)
            wait(700)
            compare(TransfersProbe.routerDepth(), depth, "not before a second has passed")
            tryVerify(function() { return TransfersProbe.routerDepth() === depth + 1 }, 2000)
            compare(TransfersProbe.routerLocation(), "/transfers?tab=1")
        }

        function test_rowTextsAndActions_data() {
            return [
                {tag: "download at 0 bytes left", tab: 1, make: function() { return TransfersProbe.addDownload("a.bin", "inProgress", 0) },
                 name: "a.bin", text: "Processing...", retry: false, cancel: true},
                {tag: "download with 3 MiB left", tab: 1, make: function() { return TransfersProbe.addDownload("b.bin", "inProgress", 3 * 1024 * 1024) },
                 name: "b.bin", text: "3 MB left", retry: false, cancel: true},
                {tag: "failed upload", tab: 3, make: function() { return TransfersProbe.addUpload("c.txt", "error", "Error: disk full") },
                 name: "c.txt", text: "Error: disk full", retry: true, cancel: false},
                {tag: "failed download of an unknown file", tab: 3, make: function() { return TransfersProbe.addDownload("d.bin", "error") },
                 name: "d.bin", text: "Error", retry: false, cancel: false},
                {tag: "failed download of a known file", tab: 3,
                 make: function() { return TransfersProbe.addDownload("i.bin", "error", 0, "download", "/tmp/i.bin") },
                 name: "i.bin", text: "Error", retry: true, cancel: false},
                {tag: "failed direct upload", tab: 3, make: function() { return TransfersProbe.addDirectUpload("e.txt", "error") },
                 name: "e.txt", text: "Error", retry: false, cancel: false},
                {tag: "completed upload", tab: 2, make: function() { return TransfersProbe.addUpload("f.txt", "completed") },
                 name: "f.txt", text: "Completed", retry: false, cancel: false},
                {tag: "restored waiting upload", tab: 0, make: function() { return TransfersProbe.addUpload("g.txt", "waiting") },
                 name: "g.txt", text: "Waiting", retry: false, cancel: false},
                {tag: "queued upload", tab: 0, make: function() { TransfersProbe.queueUpload("h.txt") },
                 name: "h.txt", text: "Waiting", retry: false, cancel: false},
            ]
        }
        function test_rowTextsAndActions(data) {
            data.make()
            open()
            const row = tile(showTab(data.tab), data.name)
            compare(item(row, "statusText").text, data.text)
            compare(item(row, "retryButton").visible, data.retry)
            compare(item(row, "cancelButton").visible, data.cancel)
            verify(item(row, "deleteButton").visible)
        }

        function test_aDownloadSavedUnderAFreeNameShowsThatName() {
            TransfersProbe.addDownloadSavedAs("notes.txt", "notes (1).txt")
            open()
            const row = tile(showTab(2), "notes (1).txt")
            compare(item(row, "transferName").text, "notes (1).txt")
        }

        function test_retryAllQueuesEachFailedUpload() {
            const first = TransfersProbe.addUpload("one.txt", "error", "Error: timeout")
            TransfersProbe.addUpload("two.txt", "error")
            TransfersProbe.addDownload("three.bin", "error")
            open()
            showTab(3)
            press("retryAllButton")
            compare(snackTexts(), ["Queued file for upload", "Queued file for upload", "Transfers added to the queue"])
            compare(TransfersProbe.queueSize(), 2)
            compare(TransfersProbe.runnerStarts, 2)
            compare(TransfersProbe.statusOf(first), "error", "the runner changes the status when it takes the upload")
            tryVerify(function() { return TransfersProbe.storedQueueSize() === 2 })

            // Both are queued already: a second round queues and says nothing.
            snacks.clear()
            press("retryAllButton")
            compare(snacks.count, 0)
            compare(TransfersProbe.queueSize(), 2)
        }

        function test_retryAllWithoutFailedUploadsSaysNothing() {
            TransfersProbe.addDownload("only.bin", "error")
            open()
            showTab(3)
            press("retryAllButton")
            compare(snacks.count, 0)
            compare(TransfersProbe.queueSize(), 0)
        }

        function test_secondRetryDoesNotQueueTwice() {
            TransfersProbe.addUpload("again.txt", "error")
            open()
            const list = showTab(3)
            mouseClick(item(tile(list, "again.txt"), "retryButton"))
            mouseClick(item(tile(list, "again.txt"), "retryButton"))
            compare(TransfersProbe.queueSize(), 1)
            compare(snackTexts(), ["Queued file for upload"])
            tryVerify(function() { return TransfersProbe.storedQueueSize() === 1 })

            const waiting = showTab(0)
            compare(item(tile(waiting, "again.txt"), "statusText").text, "Waiting")
        }

        function test_deleteOnWaitingKeepsRestoredUploads() {
            const restored = TransfersProbe.addUpload("restored.txt", "waiting")
            TransfersProbe.queueUpload("q1.txt")
            TransfersProbe.queueUpload("q2.txt")
            open()
            const list = showTab(0)
            compare(list.model.count, 3)
            press("deleteAllButton")
            compare(snackTexts(), ["Transfers deleted"])
            compare(TransfersProbe.queueSize(), 0)
            compare(TransfersProbe.statusOf(restored), "waiting")
            compare(list.model.count, 1)
            tryVerify(function() { return TransfersProbe.storedQueueSize() === 0 })
        }

        function test_deleteOnDoneRemovesOnlyCompleted() {
            TransfersProbe.addUpload("done1.txt", "completed")
            TransfersProbe.addDownload("done2.bin", "completed")
            const failed = TransfersProbe.addUpload("failed.txt", "error")
            open()
            showTab(2)
            press("deleteAllButton")
            compare(snackTexts(), ["Transfers deleted"])
            compare(TransfersProbe.mapSize(), 1)
            compare(TransfersProbe.statusOf(failed), "error")
            verify(item(item(screen, "transferStatusList_2"), "noTransfersView").visible)

            snacks.clear()
            press("deleteAllButton")
            compare(snackTexts(), ["Transfers deleted"], "an empty tab says the same")
        }

        function test_rowDeleteRemovesOnlyThatRow() {
            TransfersProbe.queueUpload("stay.txt")
            TransfersProbe.queueUpload("go.txt")
            const restored = TransfersProbe.addUpload("restored.txt", "waiting")
            open()
            const list = showTab(0)
            mouseClick(item(tile(list, "go.txt"), "deleteButton"))
            compare(TransfersProbe.queueSize(), 1)
            compare(TransfersProbe.mapSize(), 1)
            mouseClick(item(tile(list, "restored.txt"), "deleteButton"))
            compare(TransfersProbe.statusOf(restored), "")
            compare(TransfersProbe.queueSize(), 1)
            compare(list.model.count, 1)
        }

        function test_cancelAllSaysSoOnlyWhenSomethingRan() {
            TransfersProbe.addDownload("idle.bin", "completed")
            open()
            showTab(1)
            press("cancelAllButton")
            compare(snacks.count, 0)

            TransfersProbe.addDownload("busy.bin", "inProgress", 1024)
            press("cancelAllButton")
            compare(snackTexts(), ["Cancelled all transfers"])
        }

        function test_rowsFollowTheManager() {
            open()
            const running = showTab(1)
            const key = TransfersProbe.addDownload("moving.bin", "inProgress", 2048)
            compare(item(tile(running, "moving.bin"), "statusText").text, "2 KB left")
            TransfersProbe.addDownload("moving.bin", "completed")
            verify(item(running, "noTransfersView").visible)
            compare(showTab(2).model.count, 1)
            verify(key !== "")
        }
    }
}
