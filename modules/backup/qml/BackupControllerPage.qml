import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Backup
import Tessary.Core
import "qrc:/qml/core/feedback"

// The media backup page: the background-run notice, the albums card, the three counts, the
// auto-backup card and the start or cancel button, over the backup service's state.
Page {
    id: page
    property var route
    property var arguments
    readonly property BackupScreenState state: backupState
    readonly property BackupScreenState backupState: backupScreens.backupState(page)

    readonly property var appScope: typeof appStateScope !== "undefined" ? appStateScope : null

    Binding {
        target: page.backupState
        property: "appState"
        value: page.appScope ? page.appScope.appStateName : ""
    }

    // After the first frame, so the warning opens over the page rather than before it.
    Component.onCompleted: Qt.callLater(backupState.openControllerPage)

    function count(value) {
        return backupState.albumsLoaded ? String(value) : "..."
    }

    header: ToolBar {
        Material.background: Material.theme === Material.Dark ? Core.palette(true)["background-alt"] : Material.primary
        Material.foreground: Material.theme === Material.Dark ? Core.palette(true)["text-main"] : Core.palette(false)["on-primary"]

        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                contentItem: MaterialIcon { codePoint: 0xE5C4; color: Material.foreground }
                onClicked: if (Core.router) Core.router.pop()
            }
            Label {
                objectName: "pageTitle"
                text: backupState.text("backup_controller_page_backup")
                font.pixelSize: 20
                font.bold: true
                elide: Label.ElideRight
                Layout.fillWidth: true
            }
        }
    }

    Flickable {
        id: list
        objectName: "backupControllerList"
        anchors.fill: parent
        contentHeight: column.implicitHeight
        clip: true
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: column
            width: list.width
            spacing: 8

            Item { Layout.preferredHeight: 8 }

            Frame {
                objectName: "inBackgroundCard"
                visible: backupState.inBackground
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                Label {
                    width: parent.width
                    text: "Background backup is currently running, some actions are disabled"
                    wrapMode: Text.Wrap
                }
            }

            Frame {
                objectName: "albumsCard"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                background: Rectangle {
                    color: "transparent"
                    radius: 8
                    border.width: 1
                    border.color: Material.dividerColor
                }

                RowLayout {
                    width: parent.width
                    spacing: 12
                    MaterialIcon {
                        codePoint: 0xE3B6 // photo_library
                        color: Material.primary
                        Layout.alignment: Qt.AlignTop
                    }
                    ColumnLayout {
                        spacing: 4
                        Layout.fillWidth: true
                        Label {
                            objectName: "albumsTitle"
                            text: backupState.text("backup_controller_page_albums")
                            font.pixelSize: 16
                            font.bold: true
                        }
                        Label {
                            objectName: "selectedLine"
                            text: backupState.selectedLine
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                        Label {
                            objectName: "excludedLine"
                            visible: text !== ""
                            text: backupState.excludedLine
                            color: Material.color(Material.Red)
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                    }
                    Button {
                        objectName: "selectButton"
                        text: backupState.text("backup_controller_page_select")
                        enabled: backupState.actionsEnabled
                        flat: true
                        onClicked: if (Core.router) Core.router.push("/backupAlbumSelection")
                    }
                }
            }

            BackupInfoCard {
                objectName: "totalCard"
                title: backupState.text("backup_controller_page_total")
                number: page.count(backupState.totalCount)
                assetsLabel: backupState.text("backup_info_card_assets")
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
            }
            BackupInfoCard {
                objectName: "backedUpCard"
                title: backupState.text("backup_controller_page_backed_up")
                number: page.count(backupState.backedUpCount)
                assetsLabel: backupState.text("backup_info_card_assets")
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
            }
            BackupInfoCard {
                objectName: "remainderCard"
                title: backupState.text("backup_controller_page_remainder")
                number: page.count(backupState.remainderCount)
                assetsLabel: backupState.text("backup_info_card_assets")
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
            }

            MenuSeparator { Layout.fillWidth: true }

            Frame {
                objectName: "autoBackupCard"
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                background: Rectangle {
                    color: "transparent"
                    radius: 8
                    border.width: 1
                    border.color: Material.dividerColor
                }

                RowLayout {
                    width: parent.width
                    spacing: 12
                    MaterialIcon {
                        objectName: "autoBackupIcon"
                        // cloud_done when on, cloud_off when off
                        codePoint: backupState.autoBackup ? 0xE2BF : 0xE2C1
                        color: backupState.autoBackup ? Material.primary : Material.foreground
                        Layout.alignment: Qt.AlignTop
                    }
                    ColumnLayout {
                        spacing: 8
                        Layout.fillWidth: true
                        Label {
                            objectName: "autoBackupTitle"
                            text: backupState.text(backupState.autoBackup ? "backup_controller_page_status_on"
                                                                          : "backup_controller_page_status_off")
                            font.pixelSize: 16
                            font.bold: true
                        }
                        Label {
                            objectName: "autoBackupText"
                            text: backupState.text(backupState.autoBackup ? "backup_controller_page_desc_backup_enabled"
                                                                          : "backup_controller_page_desc_backup_disabled")
                            wrapMode: Text.Wrap
                            Layout.fillWidth: true
                        }
                        Button {
                            objectName: "autoBackupButton"
                            text: backupState.text(backupState.autoBackup ? "backup_controller_page_turn_off"
                                                                          : "backup_controller_page_turn_on")
                            onClicked: backupState.setAutoBackup(!backupState.autoBackup)
                        }
                    }
                }
            }

            Button {
                objectName: "actionButton"
                readonly property bool cancels: backupState.inProgress
                text: backupState.text(cancels ? "backup_controller_page_cancel" : "backup_controller_page_start_backup")
                enabled: cancels || backupState.canStart
                highlighted: true
                Material.accent: cancels ? Material.Red : Material.primary
                Layout.fillWidth: true
                Layout.leftMargin: 16
                Layout.rightMargin: 16
                onClicked: cancels ? backupState.cancel() : backupState.startBackup()
            }

            Item { Layout.preferredHeight: 16 }
        }
    }
}
