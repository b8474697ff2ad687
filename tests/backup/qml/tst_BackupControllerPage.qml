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

        function test_numbersReadDotsBeforeTheLoad() {
            const page = openPage()
            compare(numbers(page), ["...", "...", "..."])
            compare(item(page, "selectedLine").text, "No album selected")
            tryCompare(page.state, "albumsLoaded", true)
            compare(numbers(page), ["0", "0", "0"])
        }
    }
}
