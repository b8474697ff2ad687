import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Core
import Tessary.Shell

// The bottom navigation of the browser screens: items for the platform and the active profile,
// the current route's item selected in the primary colour.
ToolBar {
    id: bar
    objectName: "bottomNav"

    property string routeName: Core.router ? Core.router.routeName : ""
    property var items: Shell.bottomNavItems()
    readonly property int selectedIndex: Shell.bottomNavIndex(routeName)

    Connections {
        target: Shell
        function onProfileChanged() { bar.items = Shell.bottomNavItems() }
    }

    // The theme's page colour, read from the palette: a bar whose Material.background is bound to
    // its own dialogColor keeps the first theme's colour, since an explicit background is what
    // dialogColor returns from then on.
    Material.background: Core.palette(Material.theme === Material.Dark)["background"]
    implicitHeight: 64

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Repeater {
            model: bar.items
            delegate: ItemDelegate {
                required property var modelData
                required property int index
                objectName: "bottomNavItem_" + modelData.label
                readonly property bool selected: index === bar.selectedIndex
                readonly property color tint: selected ? Material.primary : Material.hintTextColor
                Layout.fillWidth: true
                Layout.fillHeight: true
                onClicked: Shell.tapBottomNav(index)
                contentItem: Column {
                    spacing: 2
                    AppShellIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        glyph: modelData.glyph
                        color: tint
                    }
                    Label {
                        objectName: "bottomNavLabel"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.label
                        color: tint
                        font.pixelSize: 12
                    }
                }
            }
        }
    }
}
