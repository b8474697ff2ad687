import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Backup
import "qrc:/qml/core/feedback"
import "qrc:/qml/core/routes"
import "qrc:/qml/browser/search"

// The album selection page of "/backupAlbumSelection": the selected and excluded albums as chips,
// the counts of the selection, and a row of cards of the device's albums to include (tap) or
// exclude (long press). The albums are loaded again when the page is first shown; a search keeps
// only the matching ones until that next load.
Page {
    id: screen
    property var route
    property var arguments
    readonly property BackupScreenState state: backupState
    readonly property BackupScreenState backupState: backupScreens.backupState(screen)

    Component.onCompleted: backupState.refresh()

    // A tap on a card: an album not selected yet asks how much of it to back up.
    function tapAlbum(album) {
        if (album.selected) {
            backupState.removeSelectedAlbum(album.id)
            return
        }
        howMuchDialog.albumId = album.id
        howMuchDialog.open()
    }

    header: RouteHeader {
        title: backupState.text("backup_album_selection_page_select_albums")
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        contentHeight: body.implicitHeight + 32
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: body
            x: 16
            y: 16
            width: scroller.width - 32
            spacing: 12

            Label {
                objectName: "selectionInfo"
                text: backupState.text("backup_album_selection_page_selection_info")
                font.bold: true
                Layout.fillWidth: true
                wrapMode: Label.Wrap
            }

            Flow {
                objectName: "albumChips"
                spacing: 6
                Layout.fillWidth: true

                Repeater {
                    model: backupState.selectedAlbums
                    Chip {
                        required property var modelData
                        objectName: "selectedChip_" + modelData.id
                        text: modelData.name
                        deletable: true
                        fillColor: Material.primary
                        onClicked: backupState.removeSelectedAlbum(modelData.id)
                        onDeleted: backupState.removeSelectedAlbum(modelData.id)
                    }
                }
                Repeater {
                    model: backupState.excludedAlbums
                    Chip {
                        required property var modelData
                        objectName: "excludedChip_" + modelData.id
                        text: modelData.name
                        deletable: true
                        fillColor: Material.color(Material.Red)
                        onClicked: backupState.removeExcludedAlbum(modelData.id)
                        onDeleted: backupState.removeExcludedAlbum(modelData.id)
                    }
                }
            }

            Frame {
                objectName: "selectionCounts"
                Layout.fillWidth: true
                padding: 16
                background: Rectangle {
                    color: "transparent"
                    radius: 8
                    border.width: 1
                    border.color: Material.dividerColor
                }

                GridLayout {
                    anchors.fill: parent
                    columns: 2
                    rowSpacing: 8

                    Label { text: "Total assets selected"; Layout.fillWidth: true }
                    Label {
                        objectName: "totalSelected"
                        text: backupState.totalCount
                        font.bold: true
                    }
                    Label { text: "Remaining to be backed up"; Layout.fillWidth: true }
                    Label {
                        objectName: "remainingSelected"
                        text: backupState.remainderCount
                        font.bold: true
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Label {
                        objectName: "deviceAlbums"
                        text: backupState.text("backup_album_selection_page_albums_device",
                                               backupState.availableAlbums.length)
                        font.bold: true
                        Layout.fillWidth: true
                        elide: Label.ElideRight
                    }
                    Label {
                        text: backupState.text("backup_album_selection_page_albums_tap")
                        font.pixelSize: 12
                        color: Material.hintTextColor
                        Layout.fillWidth: true
                        wrapMode: Label.Wrap
                    }
                }
                ToolButton {
                    objectName: "albumsInfoButton"
                    contentItem: MaterialIcon { codePoint: 0xE88E; color: Material.primary } // info
                    onClicked: infoDialog.open()
                }
            }

            TextField {
                objectName: "albumSearch"
                placeholderText: "Search"
                Layout.fillWidth: true
                onTextChanged: backupState.search(text)
            }

            ListView {
                id: albumRow
                objectName: "albumCards"
                visible: backupState.availableAlbums.length > 0
                orientation: ListView.Horizontal
                spacing: 8
                clip: true
                Layout.fillWidth: true
                Layout.preferredHeight: 265
                model: backupState.availableAlbums
                delegate: BackupAlbumCard {
                    required property var modelData
                    objectName: "albumCard_" + modelData.id
                    height: albumRow.height
                    album: modelData
                    allText: backupState.text("backup_all")
                    includedText: backupState.text("album_info_card_backup_album_included")
                    excludedText: backupState.text("album_info_card_backup_album_excluded")
                    onTapped: screen.tapAlbum(modelData)
                    onLongPressed: backupState.toggleExclusion(modelData.id)
                }
                ScrollBar.horizontal: ScrollBar {}
            }
        }
    }

    Dialog {
        id: infoDialog
        objectName: "selectionInfoDialog"
        title: backupState.text("backup_album_selection_page_selection_info")
        modal: true
        Overlay.modal: Scrim {}
        anchors.centerIn: parent
        width: Math.max(200, Math.min(screen.width * 0.9, 420))
        standardButtons: Dialog.Ok

        contentItem: Label {
            text: backupState.text("backup_album_selection_page_assets_scatter")
            wrapMode: Label.Wrap
        }
    }

    Dialog {
        id: howMuchDialog
        objectName: "backupAllMediaDialog"
        property string albumId
        title: "Backup all media? 📷"
        modal: true
        Overlay.modal: Scrim {}
        anchors.centerIn: parent
        width: Math.max(200, Math.min(screen.width * 0.9, 420))

        contentItem: Label {
            text: "Would you like to include all media or only the future ones?"
            wrapMode: Label.Wrap
        }

        footer: DialogButtonBox {
            Button {
                objectName: "howMuchCancel"
                text: "Cancel"
                flat: true
                onClicked: howMuchDialog.close()
            }
            Button {
                objectName: "howMuchOnlyNew"
                text: "Only new"
                flat: true
                onClicked: {
                    backupState.addSelectedAlbum(howMuchDialog.albumId, true)
                    howMuchDialog.close()
                }
            }
            Button {
                objectName: "howMuchAll"
                text: "All"
                flat: true
                onClicked: {
                    backupState.addSelectedAlbum(howMuchDialog.albumId, false)
                    howMuchDialog.close()
                }
            }
        }
    }
}
