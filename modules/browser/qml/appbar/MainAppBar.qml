import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tessary.Browser
import Tessary.Core

// The app bar of the browser screens: the selection bar while entries are selected, the browser
// bar otherwise.
ToolBar {
    id: bar
    objectName: "mainAppBar"

    property var services
    property var openDrawer: null
    property bool backButton: false
    readonly property alias selection: selectionState
    readonly property alias browserBar: browserBar

    signal endDrawerRequested()

    SelectionAppBarState {
        id: selectionState
        services: bar.services
    }

    Material.background: Material.theme === Material.Dark ? Core.palette(true)["background-alt"] : Material.primary
    Material.foreground: Material.theme === Material.Dark ? Core.palette(true)["text-main"] : Core.palette(false)["on-primary"]

    BrowserAppBar {
        id: browserBar
        anchors.fill: parent
        visible: !selectionState.active
        services: bar.services
        openDrawer: bar.openDrawer
        backButton: bar.backButton
        onEndDrawerRequested: bar.endDrawerRequested()
    }
    SelectionAppBar {
        anchors.fill: parent
        visible: selectionState.active
        selection: selectionState
    }
}
