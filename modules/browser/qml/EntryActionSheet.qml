import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "qrc:/qml/core/feedback"

// The entry menu: a modal bottom sheet of EntryMenuSheet (chooseEntryAction builds it and waits
// for reply). A tap answers with the row's action as the sheet starts to close, so the
// action runs on the screen below; closing it any other way answers dismissed.
Drawer {
    id: sheet
    objectName: "entryActionSheet"
    // Each row: action (the DriveContextAction value), name, icon, label (translated), iconColor
    // (a colour, or undefined for the theme's).
    property var rows: []
    // What the header says of the entries (SelectionSummary).
    property var summary: ({})
    property var reply
    property bool answered: false

    function choose(row) {
        if (answered)
            return
        answered = true
        close()
        reply.choose(row.action)
    }

    edge: Qt.BottomEdge
    modal: true
    Overlay.modal: Scrim {}
    width: parent ? parent.width : 400
    height: column.implicitHeight

    EntryMenuSheet {
        id: column
        width: parent.width
        rows: sheet.rows
        summary: sheet.summary
        onChosen: row => sheet.choose(row)
    }

    onClosed: {
        if (!answered && reply)
            reply.dismiss()
    }
}
