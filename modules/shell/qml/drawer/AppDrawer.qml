import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Drawer
import Tessary.Feedback
import ".."
import "qrc:/qml/core/feedback"

// The navigation drawer's content: the profile header, the entries of the running platform, a
// divider and the storage tile. Built anew each time the drawer opens. done() asks the host to
// close the drawer after an entry has navigated or the sign-out has started.
Pane {
    id: drawer
    objectName: "appDrawer"
    padding: 0

    signal done()

    readonly property AppDrawerState model: drawerState
    readonly property alias signOutDialog: signOutDialog

    // Made by the shell's screens of the start-up's context, with everything it reads.
    readonly property AppDrawerState drawerState: shellScreens.drawerState(drawer)

    function activate(key) {
        if (key === "signOut") {
            signOutDialog.open()
            return
        }
        if (drawerState.open(key))
            drawer.done()
    }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 0

            DrawerProfileHeader {
                hasProfile: drawerState.hasProfile
                firstLine: drawerState.headerFirstLine
                secondLine: drawerState.headerSecondLine
                Layout.fillWidth: true
            }

            Repeater {
                model: drawerState.entries
                delegate: ItemDelegate {
                    required property var modelData
                    objectName: "drawerEntry_" + modelData.key
                    text: modelData.label
                    font.weight: Font.Normal
                    Layout.fillWidth: true
                    onClicked: drawer.activate(modelData.key)
                    contentItem: RowLayout {
                        spacing: 32
                        AppShellIcon {
                            glyph: modelData.glyph
                            opacity: 0.7
                        }
                        Label {
                            text: modelData.label
                            font.weight: Font.Normal
                            Layout.fillWidth: true
                        }
                    }
                }
            }

            MenuSeparator { Layout.fillWidth: true }

            StorageUsageTile {
                Layout.fillWidth: true
            }
        }
    }

    Dialog {
        id: signOutDialog
        objectName: "signOutDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min(parent ? parent.width * 0.9 : 450, 450)
        modal: true
        Overlay.modal: Scrim {}
        title: Feedback.translate("Sign out")
        background: Rectangle {
            color: signOutDialog.Material.dialogColor
            radius: 4
        }

        Label {
            objectName: "signOutMessage"
            width: signOutDialog.availableWidth
            text: Feedback.translate("This will log you out and safely delete S3 credentials.")
            wrapMode: Text.Wrap
        }

        footer: DialogButtonBox {
            Button {
                objectName: "signOutCancel"
                text: Feedback.translate("Cancel")
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                objectName: "signOutConfirm"
                text: Feedback.translate("Sign out")
                flat: true
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
            }
        }

        onAccepted: {
            drawerState.signOut()
            drawer.done()
        }
    }
}
