import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "qrc:/qml/core/feedback"

// The add-content menu: a modal bottom sheet as high as its rows (showAddContentSheet builds it
// over an AddContentSheetState). A tap hands the row to the state, which closes the sheet when
// its row says so: some rows keep it open until their picker has returned.
Drawer {
    id: sheet
    objectName: "addContentSheet"

    property var sheetState

    edge: Qt.BottomEdge
    modal: true
    Overlay.modal: Scrim {}
    width: parent ? parent.width : 400
    height: column.implicitHeight

    EntryMenuSheet {
        id: column
        width: parent.width
        rows: sheet.sheetState ? sheet.sheetState.rows : []
        onChosen: row => sheet.sheetState.choose(row.name)
    }

    Connections {
        target: sheet.sheetState
        function onCloseRequested() { sheet.close() }
    }
}
