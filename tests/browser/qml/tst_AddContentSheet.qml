import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.AddContentProbe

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
