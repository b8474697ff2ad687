import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.FeedbackProbe

// The confirmation dialog: confirmed, cancelled or dismissed, its size on a wide window and the
// dim behind it.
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

        // The page behind is dimmed like behind every modal popup of the app (black at 54 %),
        // not with Material's own dim, which lightens the dark theme.
        function test_dimsThePageAsTheOtherDialogs() {
            ask()
            const overlay = anchorItem.Overlay.overlay
            let dim = null
            for (let i = 0; i < overlay.children.length; ++i) {
                if (overlay.children[i].color !== undefined)
                    dim = overlay.children[i]
            }
            verify(dim, "no dim layer behind the dialog")
            compare(Qt.colorEqual(dim.color, Qt.rgba(0, 0, 0, 0.54)), true, "dim colour " + dim.color)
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
