import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.AddContentProbe
import Tessary.Feedback

// The add-content menu as the "+" button opens it, on Linux.
Item {
    id: window
    width: 600
    height: 700

    Item { id: anchorItem; anchors.fill: parent }

    TestCase {
        name: "AddContentSheet"
        when: windowShown

        function sheet() { return AddContentProbe.sheet() }
        function row(name) { return findChild(sheet().contentItem, "entryAction_" + name) }

        function init() {
            AddContentProbe.reset(anchorItem)
            AddContentProbe.open()
            tryVerify(() => sheet() && sheet().opened)
        }

        function cleanup() {
            if (AddContentProbe.pickerOpen)
                AddContentProbe.releasePicker()
            if (sheet())
                sheet().close()
            tryVerify(() => !sheet())
        }

        function test_theRowsOfLinuxTopToBottom() {
            const names = ["createFile", "newFolder", "uploadFiles", "uploadFolder"]
            const labels = []
            let lastY = -1
            for (const name of names) {
                const item = row(name)
                verify(item, name)
                verify(item.mapToItem(null, 0, 0).y > lastY, name + " below the row before it")
                lastY = item.mapToItem(null, 0, 0).y
                labels.push(item.text)
            }
            compare(labels, ["Create file", "New folder", "Upload files", "Upload folder"])
            verify(!row("takePhoto"))
            // As high as its rows.
            compare(sheet().height, sheet().contentItem.children[0].implicitHeight)
        }

        function test_newFolderClosesTheSheetThenOpensTheDialog() {
            mouseClick(row("newFolder"))
            tryVerify(() => !sheet())
            compare(AddContentProbe.createdKinds, ["folder"])
        }

        // The app's own pickers open on a desktop without a dialog of its own (Qt Quick's dialog
        // then); dismissing one takes the waiting modal and the sheet away and queues nothing.
        function test_aDismissedPickerClosesTheModalAndTheSheet_data() {
            return [{tag: "files", row: "uploadFiles", modal: true},
                    {tag: "folder", row: "uploadFolder", modal: false}]
        }
        function test_aDismissedPickerClosesTheModalAndTheSheet(data) {
            sheet().close()
            tryVerify(() => !sheet())
            AddContentProbe.usePickers(true)
            AddContentProbe.open()
            tryVerify(() => sheet() && sheet().opened)
            mouseClick(row(data.row))
            let picker = null
            tryVerify(() => (picker = AddContentProbe.picker()) !== null && picker.visible, 3000, "the picker did not open")
            if (data.modal) {
                tryCompare(Feedback, "progressShowing", true)
                compare(Feedback.progressMessage, "Preparing to upload files")
            }
            picker.reject()
            tryCompare(Feedback, "progressShowing", false)
            tryVerify(() => !sheet())
            tryVerify(() => !AddContentProbe.picker())
            compare(AddContentProbe.createdKinds, [])
            AddContentProbe.usePickers(false)
        }

        // A picker that never answers leaves the back action (Escape) a way out of the modal.
        function test_theBackActionClosesTheWaitingModal() {
            mouseClick(row("uploadFiles"))
            tryCompare(Feedback, "progressShowing", true)
            verify(!Feedback.allowPop(), "the back action went through the modal")
            compare(Feedback.progressShowing, false)
        }

        // The sheet stays while the picker is open, and closes once it has answered.
        function test_uploadFolderClosesWhenThePickerReturns() {
            mouseClick(row("uploadFolder"))
            tryVerify(() => AddContentProbe.pickerOpen)
            verify(sheet() && sheet().opened)
            AddContentProbe.releasePicker()
            tryVerify(() => !sheet())
            compare(AddContentProbe.createdKinds, [])
        }
    }
}
