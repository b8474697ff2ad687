import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "qrc:/qml/core/feedback"

// At the end of a row or caption: nothing while picking a destination or for an entry not in the
// entry cache; a checkbox while a selection exists; otherwise the button of the entry's menu.
Item {
    id: control

    property var listing
    property string entryId
    property bool selected: false
    property bool cached: false

    readonly property string shows: !listing || listing.picking || !cached ? "nothing"
                                  : listing.hasSelection ? "checkbox" : "menu"

    implicitWidth: shows === "nothing" ? 0 : 40
    implicitHeight: 40

    CheckBox {
        objectName: "entryCheckBox"
        anchors.centerIn: parent
        visible: control.shows === "checkbox"
        checked: control.selected
        onToggled: control.listing.setChecked(control.entryId, checked)
    }

    ToolButton {
        objectName: "entryMenuButton"
        anchors.centerIn: parent
        visible: control.shows === "menu"
        width: 40
        height: 40
        onClicked: control.listing.showActions(control.entryId)
        contentItem: MaterialIcon {
            codePoint: 0xE5D4 // more_vert
            color: Material.foreground
        }
    }
}
