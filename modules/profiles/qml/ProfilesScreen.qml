import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Core
import Tessary.Profiles
import "qrc:/qml/core/routes"
import "qrc:/qml/core/feedback"

// The saved storage profiles: tap a tile to switch to it, remove one, or add one ("/loginS3").
Page {
    id: screen
    property var route
    property var arguments
    readonly property ProfilesScreenState profilesState: profilesScreens.profilesState(screen)

    Connections {
        target: screen.profilesState
        function onRemoveFinished(removed) { if (removed) removeDialog.close() }
    }

    header: RouteHeader {
        title: "Profiles"
        ToolButton {
            objectName: "addProfileButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            contentItem: MaterialIcon { codePoint: 0xE145; color: Material.foreground }
            onClicked: Core.router.push("/loginS3")
        }
    }

    ListView {
        id: list
        objectName: "profileList"
        anchors.fill: parent
        model: profilesState.tiles
        delegate: ItemDelegate {
            id: tile
            required property var modelData
            required property int index
            objectName: "profileTile_" + index
            width: ListView.view.width
            enabled: !profilesState.busy
            onClicked: profilesState.switchTo(index)

            background: Rectangle {
                objectName: "tileHighlight"
                color: tile.modelData.active ? Qt.rgba(0.3, 0.69, 0.31, 0.25)
                                             : (tile.down ? Material.rippleColor : "transparent")
            }

            contentItem: RowLayout {
                spacing: 12
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    RowLayout {
                        spacing: 6
                        Label {
                            objectName: "tileTitle"
                            visible: !tile.modelData.managed
                            text: tile.modelData.title
                            font.pixelSize: 16
                            elide: Label.ElideRight
                        }
                        MaterialIcon {
                            objectName: "managedIcon"
                            visible: tile.modelData.managed
                            codePoint: 0xE853
                            color: Material.foreground
                        }
                        MaterialIcon {
                            objectName: "lockIcon"
                            visible: tile.modelData.encrypted
                            codePoint: 0xE897
                            font.pixelSize: 18
                            color: Material.foreground
                        }
                    }
                    Label {
                        objectName: "tileSubtitle"
                        text: tile.modelData.subtitle
                        opacity: 0.7
                        elide: Label.ElideRight
                        Layout.fillWidth: true
                    }
                }
                ToolButton {
                    objectName: "removeButton"
                    contentItem: MaterialIcon { codePoint: 0xE872; color: Material.foreground }
                    onClicked: removeDialog.ask(tile.index)
                }
            }
        }
    }

    Dialog {
        id: removeDialog
        objectName: "removeDialog"
        property int profileIndex: -1

        function ask(index) {
            profileIndex = index
            open()
        }

        modal: true
        Overlay.modal: Scrim {}
        anchors.centerIn: Overlay.overlay
        width: Math.min(screen.width * 0.9, 450)

        RowLayout {
            spacing: 16
            width: removeDialog.availableWidth
            MaterialIcon { codePoint: 0xE872; color: Material.foreground }
            Label {
                objectName: "removeText"
                text: "Remove this profile?"
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "removeCancel"
                text: "Cancel"
                flat: true
                onClicked: removeDialog.close()
            }
            Button {
                objectName: "removeConfirm"
                text: "Remove"
                flat: true
                enabled: !profilesState.busy
                onClicked: profilesState.remove(removeDialog.profileIndex)
            }
        }
    }
}
