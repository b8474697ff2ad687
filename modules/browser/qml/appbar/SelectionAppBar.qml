import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessary.Feedback

// The app bar while entries are selected: close, ":count Selected", the move button where the
// location has one, "Select all" and the entry menu for the selection.
RowLayout {
    id: bar
    objectName: "selectionAppBar"

    // The SelectionAppBarState that MainAppBar shares.
    property var selection

    spacing: 0

    AppBarIcon {
        objectName: "closeSelectionButton"
        glyph: "close"
        tooltip: Feedback.translate("Close")
        onClicked: bar.selection.close()
    }
    Label {
        objectName: "selectionTitle"
        text: bar.selection.title
        font.pixelSize: 20
        elide: Label.ElideRight
        Layout.leftMargin: 16
        Layout.fillWidth: true
    }
    AppBarIcon {
        objectName: "selectionMoveButton"
        visible: bar.selection.moveButton === "button"
        glyph: bar.selection.moveIcon
        tooltip: bar.selection.moveTooltip
        onClicked: bar.selection.move()
    }
    // The place of a move button that this location does not offer.
    Item {
        objectName: "selectionMovePlace"
        visible: bar.selection.moveButton === "empty"
        implicitWidth: 48
    }
    AppBarIcon {
        objectName: "selectAllButton"
        glyph: "select_all"
        tooltip: Feedback.translate("Select all")
        onClicked: bar.selection.selectAll()
    }
    AppBarIcon {
        objectName: "selectionActionsButton"
        glyph: "more_vert"
        tooltip: Feedback.translate("More")
        onClicked: bar.selection.showActions()
    }
}
