import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The sort button: the column's label and the direction's arrow; it opens the two-section menu
// (direction, then column), the current choice drawn in the accent colour. Picking a row sorts
// and reloads the listing, even when the choice was already current.
ToolButton {
    id: button
    objectName: "sortMenuButton"

    property var toolbarState

    contentItem: RowLayout {
        spacing: 4
        Label {
            objectName: "sortColumnLabel"
            text: button.toolbarState ? button.toolbarState.columnLabel : ""
        }
        Text {
            objectName: "sortDirectionArrow"
            text: button.toolbarState && button.toolbarState.ascending ? "arrow_upward" : "arrow_downward"
            font.family: "Material Icons"
            font.pixelSize: 18
            color: Material.foreground
        }
    }

    onClicked: menu.popup(button, 0, button.height)

    Menu {
        id: menu
        objectName: "sortMenu"

        Repeater {
            model: button.toolbarState ? button.toolbarState.menuRows : []

            MenuItem {
                required property var modelData
                readonly property bool choice: modelData.kind === "direction" || modelData.kind === "column"
                objectName: choice ? "sortRow_" + modelData.value : modelData.kind === "header" ? "sortHeader_" + modelData.label
                                                                                                : "sortDivider"
                text: modelData.label
                enabled: choice
                height: modelData.kind === "divider" ? 9 : implicitHeight
                contentItem: Item {
                    implicitHeight: label.implicitHeight
                    implicitWidth: label.implicitWidth
                    Label {
                        id: label
                        anchors.verticalCenter: parent.verticalCenter
                        visible: modelData.kind !== "divider"
                        text: modelData.label
                        font.bold: modelData.kind === "header"
                        color: modelData.current ? Material.accent : modelData.kind === "header" ? Material.hintTextColor
                                                                                             : Material.foreground
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width
                        height: 1
                        visible: modelData.kind === "divider"
                        color: Material.dividerColor
                    }
                }
                onTriggered: button.toolbarState.choose(modelData.kind, modelData.value)
            }
        }
    }
}
