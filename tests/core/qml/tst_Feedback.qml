import QtQuick
import QtTest
import Tessary.Feedback
import Tessary.FeedbackProbe

Item {
    id: window
    width: 800
    height: 600

    property int clicksBelow: 0

    MouseArea {
        anchors.fill: parent
        onClicked: window.clicksBelow += 1
    }

    Loader {
        id: hostLoader
        anchors.fill: parent
        source: "qrc:/qml/core/feedback/FeedbackHost.qml"
    }

    TestCase {
        name: "Feedback"
        when: windowShown

        property var host: hostLoader.item

        function init() {
            Probe.hideProgress()
            host.snackBar.hide()
            window.clicksBelow = 0
        }

        function findByName(item, name) {
            if (item.objectName === name)
                return item
            for (let i = 0; i < item.children.length; ++i) {
                const found = findByName(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }

        function test_oneProgressDialogAtATime() {
            verify(host !== null)
            const dialog = host.progressDialog
            verify(!dialog.visible)
            const first = Probe.showProgress("Deleting files...", false)
            verify(dialog.visible)
            compare(findByName(dialog, "progressMessage").text, "Deleting files...")
            compare(dialog.card.width, 450)

            // A second show changes nothing on screen and shares the first one's future.
            const second = Probe.showProgress("Something else", true)
            compare(findByName(dialog, "progressMessage").text, "Deleting files...")
            verify(!Probe.allowPop()) // not dismissible: the pop is refused, the dialog stays
            verify(dialog.visible)
            verify(!Probe.finished(first) && !Probe.finished(second))

            Probe.hideProgress()
            verify(!dialog.visible)
            verify(Probe.finished(first) && Probe.finished(second))
        }

        function test_defaultMessageAndNarrowWindow() {
            window.width = 300
            Probe.showProgress("Please wait...", false)
            compare(findByName(host.progressDialog, "progressMessage").text, "Please wait...")
            compare(host.progressDialog.card.width, 270)
            window.width = 800
        }

        function test_barrierTakesEveryTap() {
            mouseClick(window, 10, 10)
            compare(window.clicksBelow, 1)
            Probe.showProgress("Working", false)
            mouseClick(window, 10, 10)
            mouseClick(window, 400, 300)
            compare(window.clicksBelow, 1)
        }

        function test_dismissibleDialogClosesOnBack() {
            const shown = Probe.showProgress("Loading", true)
            verify(!Probe.allowPop()) // the route stays...
            verify(!host.progressDialog.visible) // ...and the dialog goes
            verify(Probe.finished(shown))
            verify(Probe.allowPop())
        }

        function test_guardClosesOnlyItsOwnDialog() {
            verify(Probe.openGuard("Outer"))
            verify(!Probe.openGuard("Inner")) // the outer dialog is already up
            Probe.closeGuard()
            verify(host.progressDialog.visible)
            compare(findByName(host.progressDialog, "progressMessage").text, "Outer")
            Probe.closeGuard()
            verify(!host.progressDialog.visible)

            verify(Probe.failInsideGuard("Failing work"))
            verify(!host.progressDialog.visible)
        }

        function test_customContent() {
            Probe.showProgressContent(Qt.resolvedUrl("ProgressContent.qml"))
            verify(host.progressDialog.visible)
            verify(findByName(host.progressDialog, "customProgress") !== null)
            verify(!findByName(host.progressDialog, "progressMessage").visible)
        }

        function test_snackbarDurations() {
            const bar = host.snackBar
            Feedback.snack("Cache cleared")
            verify(bar.showing)
            compare(bar.text, "Cache cleared")
            compare(bar.durationMs, 4000)

            Probe.snackFor("Short one", 200)
            compare(bar.text, "Short one")
            tryCompare(bar, "showing", false, 2000)
        }

        function test_toastComes100msAfterTheSnackbarHides() {
            const bar = host.snackBar
            Feedback.snack("Before")
            const started = Date.now()
            Feedback.toast("Queued :count item(s)")
            verify(!bar.showing) // the current snackbar hides at once
            tryCompare(bar, "showing", true, 2000)
            verify(Date.now() - started >= 95)
            compare(bar.text, "Queued :count item(s)") // shown literally
            compare(bar.durationMs, 4000)
        }

        function test_errorToastIsRed() {
            Feedback.errorToast("Upload failed")
            tryCompare(host.snackBar, "showing", true, 2000)
            compare(host.snackBar.text, "Upload failed")
            verify(Qt.colorEqual(host.snackBar.backgroundColor, "#F44336"))
            compare(host.snackBar.durationMs, 4000)
        }

        function test_snackActionRunsAndCloses() {
            Probe.snackWithAction("Uploads have finished", "View")
            compare(host.snackBar.actionLabel, "View")
            const button = findByName(host.snackBar, "snackAction")
            // The bar slides in: on a busy machine the button shows some frames later.
            tryVerify(function() { return button.visible }, 5000)
            const before = Probe.actionPresses
            tryCompare(button, "opacity", 1)
            mouseClick(button)
            compare(Probe.actionPresses, before + 1)
            verify(!host.snackBar.showing)

            Feedback.snack("No action here")
            verify(!button.visible)
        }

        function test_swipeDownDismisses() {
            Feedback.snack("Swipe me")
            const bar = findByName(host.snackBar, "snackBar")
            tryCompare(bar, "opacity", 1)
            mouseDrag(bar, bar.width / 2, bar.height / 2, 0, bar.height)
            tryCompare(host.snackBar, "showing", false, 1000) // well before its 4 s are up
        }

        function test_translateFromQml() {
            compare(Feedback.translate("Queued :count item(s) for upload.", { count: 3 }), "Queued 3 item(s) for upload.")
            compare(Feedback.translate(":name :names", { name: "A", names: "B" }), "A As")
            compare(Feedback.translate(":name :names", { names: "B", name: "A" }), "A B")
            compare(Feedback.translate("Unchanged :x"), "Unchanged :x")
        }

        function test_toastBox() {
            const toast = host.toastBox
            Probe.toastBox("Could not open the file")
            verify(toast.showing)
            compare(toast.text, "Could not open the file")
            compare(toast.durationMs, 3000)
        }
    }
}
