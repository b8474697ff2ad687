import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Drawer
import Tessary.Feedback
import ".."

// The bucket's storage usage at the drawer's foot: the figures stored on the active profile, their
// age, and a refresh button (a spinner while the walk runs). Empty without an active profile.
Item {
    id: tile
    objectName: "storageUsageTile"

    readonly property StorageUsageTileState usage: tileState

    implicitHeight: tileState.hasProfile ? row.implicitHeight + 16 : 0
    visible: tileState.hasProfile

    // Made by the shell's screens of the start-up's context, with everything it reads.
    readonly property StorageUsageTileState tileState: shellScreens.storageUsageTileState(tile)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 16

        AppShellIcon {
            glyph: "storage"
            opacity: 0.7
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 12
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            RowLayout {
                Layout.fillWidth: true
                Label {
                    text: Feedback.translate("Storage")
                    font.pixelSize: 16
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "storageAge"
                    visible: tileState.age !== ""
                    text: tileState.age
                    font.pixelSize: 12
                    font.weight: Font.Light
                    opacity: 0.7
                }
                Item {
                    implicitWidth: 48
                    implicitHeight: 48
                    ToolButton {
                        objectName: "storageRefresh"
                        anchors.centerIn: parent
                        visible: !tileState.loading
                        contentItem: AppShellIcon { glyph: "refresh" }
                        onClicked: tileState.refresh()
                    }
                    BusyIndicator {
                        objectName: "storageSpinner"
                        anchors.centerIn: parent
                        width: 28
                        height: 28
                        visible: tileState.loading
                        running: tileState.loading
                    }
                }
            }

            ProgressBar {
                objectName: "storageBar"
                visible: tileState.fetched
                from: 0
                to: 100
                value: tileState.percentUsed < 0 ? 100 : tileState.percentUsed
                Layout.fillWidth: true
            }

            Repeater {
                model: tileState.lines
                delegate: Label {
                    required property string modelData
                    required property int index
                    objectName: "storageLine" + index
                    text: modelData
                    opacity: 0.7
                    horizontalAlignment: tileState.fetched ? Text.AlignLeft : Text.AlignRight
                    Layout.fillWidth: true
                }
            }
        }
    }
}
