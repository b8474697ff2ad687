import QtQuick
import QtQuick.Dialogs

// The folder picker of the add-content menu. Answers its reply once, with the picked folder or
// cancelled.
FolderDialog {
    property var reply

    onAccepted: reply.pick([selectedFolder])
    onRejected: reply.cancel()
}
