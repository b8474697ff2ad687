import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Backup
import Tessary.Core
import "qrc:/qml/core/feedback"
import "qrc:/qml/browser/search"

// One album of the album selection page: its picture (untinted when selected, reddened when
// excluded, dimmed otherwise), name, asset count and state chip, and a button to its preview.
// The page decides what a tap and a long press do.
Item {
    id: card

    // id, name, isAll, selected, excluded.
    property var album
    // The catalogue's texts.
    property string allText
    property string includedText
    property string excludedText

    signal tapped()
    signal longPressed()

    implicitWidth: 200
    implicitHeight: 265
    width: implicitWidth

    readonly property BackupAlbumCardState cardState: backupScreens.albumCardState(card)

    Binding {
        target: card.cardState
        property: "albumId"
        value: card.album ? card.album.id : ""
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 4

        Item {
            Layout.preferredWidth: 200
            Layout.preferredHeight: 200

            Image {
                id: picture
                objectName: "albumPicture"
                anchors.fill: parent
                // Drawn by the gallery's image provider on its own threads.
                source: cardState.coverAssetId !== ""
                        ? "image://gallery/" + encodeURIComponent(cardState.coverAssetId)
                        : (cardState.assetCount >= 0 ? "assets/tessary-logo-no-outline.png" : "")
                sourceSize: Qt.size(200, 200)
                asynchronous: true
                fillMode: Image.PreserveAspectCrop
                clip: true
            }
            Image {
                // A picture the provider could not draw falls back to the logo too.
                anchors.fill: parent
                visible: picture.status === Image.Error
                source: visible ? "assets/tessary-logo-no-outline.png" : ""
                sourceSize: Qt.size(200, 200)
                asynchronous: true
                fillMode: Image.PreserveAspectCrop
            }
            Rectangle {
                objectName: "albumTint"
                anchors.fill: parent
                visible: !card.album.selected
                color: card.album.excluded ? "red" : "black"
                opacity: card.album.excluded ? 0.4 : 0.5
            }
            Chip {
                objectName: "albumStateChip"
                visible: card.album.selected || card.album.excluded
                x: 8
                y: 8
                text: card.album.selected ? card.includedText : card.excludedText
                fillColor: card.album.selected ? Material.primary : Material.color(Material.Red)
                font.pixelSize: 10
                font.bold: true
                implicitHeight: 24
                enabled: false
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 0
            ColumnLayout {
                spacing: 0
                Layout.fillWidth: true
                Label {
                    objectName: "albumName"
                    text: card.album.name
                    font.bold: true
                    elide: Label.ElideRight
                    Layout.fillWidth: true
                }
                Label {
                    objectName: "albumCount"
                    text: cardState.assetCount < 0 ? "0"
                          : cardState.assetCount + (card.album.isAll ? " (" + card.allText + ")" : "")
                    font.pixelSize: 12
                    color: Material.hintTextColor
                    Layout.fillWidth: true
                    elide: Label.ElideRight
                }
            }
            ToolButton {
                objectName: "albumPreviewButton"
                contentItem: MaterialIcon { codePoint: 0xE5CC; color: Material.hintTextColor } // chevron_right
                onClicked: Core.router.push("/backupAlbumPreview", card.album.id)
            }
        }
    }

    TapHandler {
        onTapped: card.tapped()
        onLongPressed: card.longPressed()
    }
}
