import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Browser
import "qrc:/qml/core/feedback"

// The progress dialog's content while a file downloads: its icon and name with a close button
// that cancels the download, and below the name how much has arrived.
RowLayout {
    id: card

    readonly property var progress: DownloadProgressCard.progress

    spacing: 12

    Image {
        objectName: "downloadIcon"
        source: card.progress ? card.progress.iconSource : ""
        sourceSize: Qt.size(38, 38)
        Layout.preferredWidth: 38
        Layout.preferredHeight: 38
        Layout.alignment: Qt.AlignTop
    }

    ColumnLayout {
        spacing: 0
        Layout.fillWidth: true

        RowLayout {
            Layout.fillWidth: true

            Label {
                objectName: "downloadName"
                text: card.progress ? card.progress.name : ""
                font.pointSize: 18
                elide: Text.ElideMiddle
                Layout.fillWidth: true
            }

            ToolButton {
                objectName: "downloadCancel"
                onClicked: card.progress.cancel()
                contentItem: MaterialIcon {
                    codePoint: 0xE5CD // close
                    color: Material.foreground
                }
            }
        }

        ProgressBar {
            objectName: "downloadBar"
            visible: card.progress !== null && card.progress.hasLine
            value: card.progress ? card.progress.fraction : 0
            Layout.fillWidth: true
        }

        Label {
            objectName: "downloadLine"
            visible: card.progress !== null && card.progress.hasLine
            text: card.progress ? card.progress.lineText : ""
            font.pixelSize: 13
            Layout.topMargin: 8
        }
    }
}
