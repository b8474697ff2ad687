import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Feedback
import Tessary.Core
import "qrc:/qml/core/feedback"

// One folder pair: its remote location, a wrapping line of its local folder, mode and state, and
// its controls (sync ring, conflicts, logs, start or stop, delete).
ItemDelegate {
    id: tile
    property var folder
    // The pair keys of the runs going (SyncScreenState.runningKeys).
    property var runningKeys: []
    signal toggleRequested()
    signal deleteRequested()

    readonly property color errorColor: Material.color(Material.Red)
    readonly property color stoppedColor: Material.color(Material.Orange)

    contentItem: RowLayout {
        spacing: 8
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                objectName: "syncFolderTitle"
                text: tile.folder.title
                font.pixelSize: 16
                elide: Label.ElideMiddle
                Layout.fillWidth: true
            }
            Flow {
                objectName: "syncFolderSubtitle"
                Layout.fillWidth: true
                Repeater {
                    model: tile.folder.parts
                    Row {
                        required property var modelData
                        required property int index
                        Label {
                            visible: index > 0
                            text: "·"
                            leftPadding: 7
                            rightPadding: 7
                            opacity: 0.7
                        }
                        Label {
                            objectName: "syncFolderPart_" + index
                            text: modelData.text
                            color: modelData.tone === "error" ? tile.errorColor
                                 : modelData.tone === "stopped" ? tile.stoppedColor : Material.foreground
                            opacity: modelData.tone === "" ? 0.7 : 1
                        }
                    }
                }
            }
        }
        Item {
            implicitWidth: 24
            implicitHeight: 24
            BusyIndicator {
                objectName: "syncRunningRing"
                anchors.fill: parent
                padding: 0
                visible: tile.runningKeys.indexOf(tile.folder.pairKey) >= 0
                running: visible
            }
        }
        ToolButton {
            objectName: "conflictsButton"
            visible: tile.folder.conflict
            contentItem: MaterialIcon { codePoint: 0xE629; color: tile.errorColor } // sync_problem
            onClicked: Core.router.push("/syncConflicts")
        }
        ToolButton {
            objectName: "logsButton"
            contentItem: MaterialIcon { codePoint: 0xE873; color: Material.foreground } // description
            onClicked: Core.router.push("/logs/" + tile.folder.loggerName)
        }
        ToolButton {
            objectName: "toggleButton"
            contentItem: MaterialIcon {
                codePoint: tile.folder.enabled ? 0xE047 : 0xE037 // stop, play_arrow
                color: Material.foreground
            }
            onClicked: tile.toggleRequested()
        }
        ToolButton {
            objectName: "deleteButton"
            contentItem: MaterialIcon { codePoint: 0xE872; color: Material.foreground } // delete
            onClicked: tile.deleteRequested()
        }
    }
}
