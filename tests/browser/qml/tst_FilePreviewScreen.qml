import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.PreviewProbe
import "qrc:/qml/browser"
import "qrc:/qml/browser/preview"

// The file preview screen over the browser state's listing (an image, a text, a PDF) and the
// active router: the arrow keys and a horizontal fling replace the page with the neighbour's, the
// text view neither has the screen's bar nor pages, and an id not listed goes to "/".
Item {
    id: window
    width: 600
    height: 700

    Component {
        id: previewScreen
        FilePreviewScreen { anchors.fill: parent }
    }

    Component {
        id: unavailableView
        PreviewUnavailableView { anchors.fill: parent }
    }

    TestCase {
        name: "FilePreviewScreen"
        when: windowShown

        function openScreen(id) {
            PreviewProbe.reset()
            PreviewProbe.showPreview(id)
            const screen = createTemporaryObject(previewScreen, window, {arguments: {id: id, forceTextPreview: false}})
            verify(screen)
            return screen
        }

        function test_rightReplacesThePageWithTheNextEntry() {
            const screen = openScreen("a.png")
            verify(screen.state.found)
            compare(screen.state.viewName, "ImagePreview")
            verify(findChild(screen, "previewTitle").visible)
            keyClick(Qt.Key_Right)
            tryVerify(() => PreviewProbe.previewedId() === "b.txt")
            compare(PreviewProbe.depth(), 2)
        }

        function test_leftwardFlingGoesToThePreviousEntry() {
            const screen = openScreen("c.pdf")
            compare(screen.state.viewName, "PdfPreview")
            mousePress(screen, 400, 350)
            for (let x = 380; x >= 200; x -= 30)
                mouseMove(screen, x, 350, 10)
            mouseRelease(screen, 200, 350, Qt.LeftButton, Qt.NoModifier, 10)
            tryVerify(() => PreviewProbe.previewedId() === "b.txt")
        }

        function test_theTextViewDoesNotPage() {
            const screen = openScreen("b.txt")
            verify(screen.state.textView)
            verify(!screen.header.visible, "the text view brings its own bar")
            tryVerify(() => screen.body.item !== null)
            verify(findChild(screen.body.item, "backButton").visible, "the text view's bar has no back button")
            keyClick(Qt.Key_Right)
            keyClick(Qt.Key_Left)
            wait(200)
            compare(PreviewProbe.previewedId(), "b.txt")
        }

        function test_anUnlistedIdGoesHome() {
            const screen = openScreen("gone.png")
            verify(!screen.state.found)
            tryVerify(() => PreviewProbe.location() === "/")
            compare(findChild(screen, "previewBody").item, null)
        }

        // The card: the small icon and the name, then what is unavailable; a view's message
        // replaces that text and the icon.
        function test_unavailableViewSaysWhatItCannotShow_data() {
            return [
                {tag: "folder", type: "folder", message: "", shown: "Folder preview not available", icon: true},
                {tag: "file", type: "word", message: "", shown: "File preview not available", icon: true},
                {tag: "message", type: "text", message: "Missing offline file", shown: "Missing offline file", icon: false},
            ]
        }
        function test_unavailableViewSaysWhatItCannotShow(data) {
            const entry = {id: "docs/x", name: "x", type: data.type, iconSource: "", iconDimension: 26}
            const view = createTemporaryObject(unavailableView, window, {entry: entry, message: data.message})
            verify(view)
            compare(findChild(view, "unavailableMessage").text, data.shown)
            compare(findChild(view, "unavailableName").text, "x")
            compare(findChild(view, "unavailableIcon").visible, data.icon)
        }
    }
}
