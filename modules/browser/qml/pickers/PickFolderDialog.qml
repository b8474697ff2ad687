import QtQuick
import "qrc:/qml/core/pickers"

// The folder picker of the add-content menu. Answers its reply once, with the picked folder or
// cancelled.
LocalFolderDialog {
    property var reply

    objectName: "uploadPicker"

    onAccepted: reply.pick([selectedFolder])
    onRejected: reply.cancel()
}
