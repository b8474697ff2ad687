import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One transfer: progress ring, name and status text, then Retry (failed uploads and downloads), Cancel (while
// running) and Delete.
ItemDelegate {
    id: tile

    required property int index
    required property string name
    required property string status
    required property string statusText
    required property real progress
    required property bool canRetry
    required property bool canCancel
    required property var listModel

    objectName: "transferTile_" + name
    width: ListView.view ? ListView.view.width : implicitWidth
    hoverEnabled: false

    contentItem: RowLayout {
        spacing: 12

        Item {
            Layout.preferredWidth: 40
            Layout.fillHeight: true
            TransferProgressIndicator {
                anchors.centerIn: parent
                value: tile.progress
                status: tile.status
            }
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                objectName: "transferName"
                text: tile.name
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }
            Label {
                objectName: "statusText"
                text: tile.statusText
                color: Material.hintTextColor
                font.pixelSize: 13
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }

        ToolButton {
            objectName: "retryButton"
            visible: tile.canRetry
            contentItem: TransferIcon { glyph: "refresh" }
            onClicked: tile.listModel.retry(tile.index)
        }
        ToolButton {
            objectName: "cancelButton"
            visible: tile.canCancel
            contentItem: TransferIcon { glyph: "close" }
            onClicked: tile.listModel.cancel(tile.index)
        }
        ToolButton {
            objectName: "deleteButton"
            contentItem: TransferIcon { glyph: "delete" }
            onClicked: tile.listModel.remove(tile.index)
        }
    }
}
