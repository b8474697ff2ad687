import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Feedback
import Tessary.Core
import Tessary.Sync
import "qrc:/qml/core/feedback"

// The sync rows that carry a conflict, each with the action its kind allows.
Page {
    id: screen
    property var route
    property var arguments
    readonly property SyncConflictsScreenState state: conflictsState
    readonly property SyncConflictsScreenState conflictsState: syncScreens.conflictsState(screen)

    Component.onCompleted: conflictsState.open()

    header: ToolBar {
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
            Label {
                text: Feedback.translate("Sync conflicts")
                font.pixelSize: 20
                elide: Label.ElideRight
                Layout.leftMargin: 16
                Layout.fillWidth: true
            }
            // The folders screen's action symbol, kept for a consistent bar; it does nothing.
            ToolButton {
                objectName: "inertAction"
                contentItem: MaterialIcon { codePoint: 0xE145; color: Material.foreground }
            }
        }
    }

    BusyIndicator {
        objectName: "syncConflictsLoading"
        anchors.centerIn: parent
        visible: conflictsState.loading
        running: visible
    }

    ListView {
        id: list
        objectName: "scrollControllerSyncConflicts"
        anchors.fill: parent
        visible: !conflictsState.loading
        clip: true
        model: conflictsState.conflicts
        delegate: SyncConflictTile {
            required property var modelData
            required property int index
            objectName: "syncConflictTile_" + index
            width: list.width
            conflict: modelData
            onResolveRequested: conflictsState.resolve(index)
        }
        ScrollBar.vertical: ScrollBar {}
    }
}
