import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Feedback
import "qrc:/qml/core/feedback"

// One conflict row: its remote key, its local path and kind, and the action the kind allows.
ItemDelegate {
    id: tile
    property var conflict
    signal resolveRequested()

    contentItem: RowLayout {
        spacing: 8
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                objectName: "syncConflictTitle"
                text: tile.conflict.title
                font.pixelSize: 16
                elide: Label.ElideMiddle
                Layout.fillWidth: true
            }
            Flow {
                Layout.fillWidth: true
                Label { text: tile.conflict.localPath; opacity: 0.7 }
                Label { text: "·"; leftPadding: 10; rightPadding: 10; opacity: 0.7 }
                Label { objectName: "syncConflictLabel"; text: tile.conflict.label; opacity: 0.7 }
            }
        }
        ToolButton {
            objectName: "deleteEntryButton"
            visible: tile.conflict.action === "delete"
            ToolTip.visible: hovered
            ToolTip.text: Feedback.translate("delete conflict entry")
            contentItem: MaterialIcon { codePoint: 0xE16C; color: Material.foreground } // delete_sweep
            onClicked: tile.resolveRequested()
        }
        ToolButton {
            objectName: "markForUploadButton"
            visible: tile.conflict.action === "upload"
            ToolTip.visible: hovered
            ToolTip.text: Feedback.translate("mark for upload")
            contentItem: MaterialIcon { codePoint: 0xE2C3; color: Material.foreground } // cloud_upload
            onClicked: tile.resolveRequested()
        }
    }
}
