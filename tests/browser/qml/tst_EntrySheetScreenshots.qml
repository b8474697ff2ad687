import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Tessary.EntrySheetProbe

// The create and rename dialog as a person sees it, saved as PNGs in the build tree
// (tests/browser/screenshots.sh takes them under Xvfb, where Material backgrounds render fully):
// renaming a file, and creating one in a bucket that does not exist, with the storage's answer
// under the field.
Pane {
    id: root
    width: 700
    height: 420
    padding: 0
    Material.theme: Material.Light

    Label {
        anchors.centerIn: parent
        text: "report.pdf\nnotes.txt\nholiday.png"
    }

    TestCase {
        name: "EntrySheetScreenshots"
        when: windowShown

        function shoot(label) {
            wait(400)
            grabImage(root).save(EntrySheetProbe.artefactDir + "/" + label + ".png")
            EntrySheetProbe.sheet().close()
            tryVerify(() => !EntrySheetProbe.sheet())
        }

        function test_screenshots() {
            EntrySheetProbe.reset(root, false)
            EntrySheetProbe.openRename("notes.txt")
            tryVerify(() => EntrySheetProbe.sheet() && EntrySheetProbe.sheet().opened)
            shoot("entry-sheet-rename")

            EntrySheetProbe.reset(root, true)
            EntrySheetProbe.openCreate("file")
            tryVerify(() => EntrySheetProbe.sheet() && EntrySheetProbe.sheet().opened)
            const dialog = EntrySheetProbe.sheet()
            findChild(dialog.contentItem, "entrySheetName").text = "quarterly report.txt"
            findChild(dialog.footer, "entrySheetSubmit").clicked()
            tryVerify(() => findChild(dialog.contentItem, "entrySheetNameError").visible)
            shoot("entry-sheet-storage-error")
        }
    }
}
