import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Shell
import "../feedback"

// The app bar of a route page: a back button while there is a page to go back to, and the title.
ToolBar {
    id: header
    property string title

    Material.background: Material.theme === Material.Dark ? Shell.palette(true)["background-alt"] : Material.primary
    Material.foreground: Material.theme === Material.Dark ? Shell.palette(true)["text-main"] : Shell.palette(false)["on-primary"]

    RowLayout {
        anchors.fill: parent
        ToolButton {
            objectName: "backButton"
            visible: Shell.router && Shell.router.depth > 1
            contentItem: MaterialIcon { codePoint: 0xE5C4; color: Material.foreground }
            onClicked: Shell.router.pop()
        }
        Label {
            text: header.title
            font.pixelSize: 20
            elide: Label.ElideRight
            Layout.leftMargin: 16
            Layout.fillWidth: true
        }
    }
}
