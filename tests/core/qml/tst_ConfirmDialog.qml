import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.FeedbackProbe

// The confirmation dialog: confirmed, cancelled or dismissed, and its size on a wide window.
Item {
    id: window
    width: 600
    height: 700

    Item { id: anchorItem; anchors.fill: parent }

    TestCase {
        name: "ConfirmDialog"
        when: windowShown

        function dialog() { return Probe.confirmDialog() }

        function init() {
            Probe.attachWindow(anchorItem)
        }

        function cleanup() {
            tryVerify(() => !dialog())
        }

        function ask() {
            Probe.showConfirm("Build", "Before you can search, you need to create the search data.", "Search data empty")
            tryVerify(() => dialog() && dialog().opened)
        }

        function test_confirmIsTrue() {
            ask()
            compare(dialog().title, "Search data empty")
            compare(findChild(dialog(), "confirmMessage").text,
                    "Before you can search, you need to create the search data.")
            compare(findChild(dialog(), "confirmCancel").text, "Cancel")
            compare(findChild(dialog(), "confirmAccept").text, "Build")
            compare(dialog().width, 450) // 90 % of 600 is more
            compare(dialog().leftMargin, 40)
            compare(dialog().topMargin, 24)
            mouseClick(findChild(dialog(), "confirmAccept"))
            tryCompare(Probe, "confirmResult", "true")
        }

        function test_cancelIsNothing() {
            ask()
            mouseClick(findChild(dialog(), "confirmCancel"))
            tryCompare(Probe, "confirmResult", "none")
        }

        function test_dismissedIsNothing() {
            ask()
            dialog().close()
            tryCompare(Probe, "confirmResult", "none")
        }
    }
}
