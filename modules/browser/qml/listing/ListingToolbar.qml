import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Browser

// The first row of a listing: the sort button at its start, the grid and list toggle at its end
// and a one-pixel line below. Absent on search results.
Item {
    id: toolbar

    property var services
    readonly property alias toolbarState: toolbarState

    ListingToolbarState {
        id: toolbarState
        services: toolbar.services
    }

    visible: toolbarState.shown
    implicitHeight: toolbarState.shown ? 48 : 0

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        visible: toolbarState.shown

        SortMenuButton { toolbarState: toolbarState }
        Item { Layout.fillWidth: true }
        ListModeToggle { toolbarState: toolbarState }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        visible: toolbarState.shown
        color: Material.dividerColor
    }
}
