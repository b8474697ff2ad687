import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.EntrySheetProbe

// The create and rename dialog over the S3 test server: its button while a submission runs, the
// storage's message under the field, and closing with the created entry.
Item {
    id: window
    width: 600
    height: 500

    Item { id: anchorItem; anchors.fill: parent }

    TestCase {
        name: "EntrySheet"
        when: windowShown

        // A dialog a failed test left open goes before the next test.
        function cleanup() {
            const left = EntrySheetProbe.sheet()
            if (left)
                left.close()
            tryVerify(() => !EntrySheetProbe.sheet())
        }

        function part(dialog, name) {
            const found = findChild(dialog.contentItem, name) || findChild(dialog.footer, name)
            verify(found, "no item " + name)
            return found
        }

        function openedSheet(kind, missingBucket) {
            EntrySheetProbe.reset(anchorItem, missingBucket)
            EntrySheetProbe.openCreate(kind)
            tryVerify(() => EntrySheetProbe.sheet() && EntrySheetProbe.sheet().opened)
            return EntrySheetProbe.sheet()
        }

        function test_aStorageErrorShowsUnderTheFieldAndKeepsTheTypedName() {
            const dialog = openedSheet("file", true)
            compare(dialog.title, "Create file")
            const field = part(dialog, "entrySheetName")
            const submit = part(dialog, "entrySheetSubmit")
            const error = part(dialog, "entrySheetNameError")
            compare(field.text, "")
            verify(!error.visible)

            field.text = "report.txt"
            mouseClick(submit)
            // The request is under way: the button waits for its answer.
            verify(!submit.enabled)
            tryVerify(() => submit.enabled)
            compare(error.text, "The specified bucket does not exist")
            verify(error.visible)
            compare(field.text, "report.txt")
            verify(dialog.opened)
            compare(EntrySheetProbe.result, "pending")

            mouseClick(part(dialog, "entrySheetCancel"))
            tryCompare(EntrySheetProbe, "result", "none")
        }

        function test_theDoneKeyCreatesAndClosesWithTheEntry() {
            const dialog = openedSheet("folder", false)
            compare(dialog.title, "Create folder")
            compare(part(dialog, "entrySheetSubmit").text, "Create")
            const field = part(dialog, "entrySheetName")
            verify(field.activeFocus)
            keyClick(Qt.Key_N)
            keyClick(Qt.Key_E)
            keyClick(Qt.Key_W)
            keyClick(Qt.Key_Return)
            tryCompare(EntrySheetProbe, "result", "new/")
            tryVerify(() => !EntrySheetProbe.sheet())
        }
    }
}
