import QtQuick
import QtQuick.Dialogs

// The chooser of a local folder: the desktop's own where its platform theme offers one, else
// Qt Quick's. Open it with openOn(item), never open(): Qt looks for the dialog's window once, when
// the dialog is built, which may be before its screen is in a window, and without one the dialog
// never shows.
FolderDialog {
    id: dialog

    function openOn(item) {
        parentWindow = item.Window.window
        open()
    }

    // Inside a folder without sub-folders nothing is highlighted, and Qt Quick's dialog would
    // keep Open disabled: the folder shown is then the one chosen.
    onSelectedFolderChanged: {
        if (selectedFolder.toString() === "" && currentFolder.toString() !== "")
            selectedFolder = currentFolder
    }
}
