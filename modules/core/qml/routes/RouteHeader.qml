import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Core
import "../feedback"

// The app bar of a route page: a back button while there is a page to go back to, and the title,
// with a small grey second line when a subtitle is given.
ToolBar {
    id: header
    property string title
    property string subtitle

    Material.background: Material.theme === Material.Dark ? Core.palette(true)["background-alt"] : Material.primary
    Material.foreground: Material.theme === Material.Dark ? Core.palette(true)["text-main"] : Core.palette(false)["on-primary"]

    RowLayout {
        anchors.fill: parent
        ToolButton {
            objectName: "backButton"
            visible: Core.router && Core.router.depth > 1
            contentItem: MaterialIcon { codePoint: 0xE5C4; color: Material.foreground }
            onClicked: Core.router.pop()
        }
        ColumnLayout {
            spacing: 0
            Layout.leftMargin: 16
            Layout.fillWidth: true
            Label {
                objectName: "routeTitle"
                text: header.title
                font.pixelSize: 20
                elide: Label.ElideRight
                Layout.fillWidth: true
            }
            Label {
                objectName: "routeSubtitle"
                visible: header.subtitle !== ""
                text: header.subtitle
                font.pixelSize: 12
                color: "grey"
                elide: Label.ElideRight
                Layout.fillWidth: true
            }
        }
    }
}
