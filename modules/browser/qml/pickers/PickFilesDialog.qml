import QtQuick
import QtQuick.Dialogs

// The file picker of the add-content menu: any file type, several at once. Answers its reply
// once, with the picked addresses or cancelled.
FileDialog {
    property var reply

    objectName: "uploadPicker"

    fileMode: FileDialog.OpenFiles
    onAccepted: reply.pick(selectedFiles)
    onRejected: reply.cancel()
}
