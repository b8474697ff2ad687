import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// Between the grid and the list layout: shows the layout it switches to.
ToolButton {
    id: toggle
    objectName: "listModeToggle"

    property var toolbarState

    readonly property bool grid: toolbarState ? toolbarState.grid : true

    contentItem: Text {
        text: toggle.grid ? "view_list" : "view_module"
        font.family: "Material Icons"
        font.pixelSize: 24
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Material.foreground
    }
    ToolTip.visible: hovered
    ToolTip.text: toolbarState ? toolbarState.listModeTooltip : ""
    onClicked: toolbarState.toggleListMode()
}
