import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Encryption
import "qrc:/qml/core/feedback"

// The encryption entries of the settings screen's Security section: the end-to-end switch, the
// filename switch and the key display, with their dialogs. The switches show the state's values
// only; a tap opens the dialog, and only a completed action changes them.
ColumnLayout {
    id: section
    spacing: 0
    readonly property EncryptionSettingsState encryptionState: profilesScreens.encryptionState(section)

    readonly property string rcloneLink: "<a href=\"https://rclone.org/crypt/\">Rclone</a>"
    readonly property real dialogWidth: Math.min((Overlay.overlay ? Overlay.overlay.width : 500) * 0.9, 450)

    Connections {
        target: section.encryptionState
        function onActionFinished(action, ok) {
            if (!ok)
                return
            if (action === "enable") {
                passwordDialog.close()
                keyDialog.close()
            } else if (action === "disable") {
                confirmDialog.close()
            }
        }
    }

    component SwitchRow: ItemDelegate {
        id: row
        property string title
        property string subtitle
        property bool on
        signal toggledTo(bool value)
        Layout.fillWidth: true
        onClicked: row.toggledTo(!row.on)
        contentItem: RowLayout {
            spacing: 16
            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Label { text: row.title; font.pixelSize: 16; Layout.fillWidth: true }
                Label {
                    objectName: row.objectName + "Subtitle"
                    text: row.subtitle
                    opacity: 0.7
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
            Switch {
                objectName: row.objectName + "Switch"
                checked: row.on
                enabled: !encryptionState.busy
                onToggled: {
                    // The switch shows the saved state; the dialog decides whether it changes.
                    checked = Qt.binding(() => row.on)
                    row.toggledTo(!row.on)
                }
            }
        }
    }

    // Styled, not rich, text: rich text ignores linkColor and draws links in the palette's dark
    // blue, unreadable on the dark theme.
    component HelpText: Label {
        wrapMode: Text.Wrap
        textFormat: Text.StyledText
        linkColor: Material.accent
        onLinkActivated: link => Qt.openUrlExternally(link)
    }

    SwitchRow {
        objectName: "e2eeRow"
        title: "E2E encryption"
        subtitle: encryptionState.e2eeOn
                  ? "Uploaded files are encrypted using Rclone compatible cipher before leaving this device"
                  : "Turn on to encrypt your file contents before uploading"
        on: encryptionState.e2eeOn
        onToggledTo: value => (value ? e2eeOnDialog : e2eeOffDialog).open()
    }
    SwitchRow {
        objectName: "filenameRow"
        title: "Filename encryption"
        subtitle: encryptionState.filenameEncryptionOn
                  ? "Uploaded file and directory names are encrypted using Rclone compatible cipher"
                  : "Turn on to encrypt your file and directory names before uploading"
        on: encryptionState.filenameEncryptionOn
        onToggledTo: value => {
            if (encryptionState.mayToggleFilenameEncryption(value))
                (value ? filenameOnDialog : filenameOffDialog).open()
        }
    }
    ItemDelegate {
        objectName: "showKeyEntry"
        visible: encryptionState.e2eeOn
        text: "Show encryption key"
        Layout.fillWidth: true
        onClicked: keyDisplayDialog.open()
    }

    Dialog {
        id: e2eeOnDialog
        objectName: "e2eeOnDialog"
        title: "End-to-end encryption"
        modal: true
        Overlay.modal: Scrim {}
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: section.dialogWidth
        HelpText {
            width: e2eeOnDialog.availableWidth
            text: "In order to enable encryption you need to set up the encryption password. <br><br>In order to protect your metadata, filename encryption will be enabled automatically. You can toggle it off manually. <br><br>In order to access already encrypted media files, you'll need to set up the same password that was initially used to encrypt them.<br><br>If you lose your password we won't be able to help you decrypting your files.<br><br>Tessary client-side encryption is fully "
                  + section.rcloneLink + " compatible which is an alternative way of data import/export."
        }
        footer: DialogButtonBox {
            Button {
                objectName: "existingKeyButton"
                text: "Existing key (base64)"
                flat: true
                onClicked: { e2eeOnDialog.close(); keyDialog.open() }
            }
            Button {
                objectName: "startButton"
                text: "Start"
                flat: true
                onClicked: { e2eeOnDialog.close(); passwordDialog.open() }
            }
        }
    }

    Dialog {
        id: e2eeOffDialog
        objectName: "e2eeOffDialog"
        title: "End-to-end encryption"
        modal: true
        Overlay.modal: Scrim {}
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: section.dialogWidth
        Label {
            width: e2eeOffDialog.availableWidth
            wrapMode: Text.Wrap
            text: "Would you like to remove your encryption password and disable E2E encryption?\n\nBefore doing so, please make sure that you've made a copy of your password, otherwise you will lose access to your encrypted files !"
        }
        footer: DialogButtonBox {
            Button { text: "Cancel"; flat: true; onClicked: e2eeOffDialog.close() }
            Button {
                objectName: "disableButton"
                text: "Disable"
                flat: true
                onClicked: { e2eeOffDialog.close(); confirmDialog.open() }
            }
        }
    }

    Dialog {
        id: confirmDialog
        objectName: "confirmDisableDialog"
        modal: true
        Overlay.modal: Scrim {}
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: section.dialogWidth
        header: RowLayout {
            spacing: 12
            Label {
                text: "warning"
                font.family: "Material Icons"
                font.pixelSize: 24
                Layout.leftMargin: 24
                Layout.topMargin: 24
            }
            Label {
                text: "Are you sure?"
                font.pixelSize: 20
                font.bold: true
                Layout.topMargin: 24
                Layout.fillWidth: true
            }
        }
        Label {
            width: confirmDialog.availableWidth
            wrapMode: Text.Wrap
            text: "Your encryption password will be permanently removed and E2E encryption disabled."
        }
        footer: DialogButtonBox {
            Button { text: "Cancel"; flat: true; onClicked: confirmDialog.close() }
            Button {
                objectName: "confirmDisableButton"
                text: "Disable"
                flat: true
                enabled: !encryptionState.busy
                onClicked: encryptionState.disable()
            }
        }
    }

    component FormDialog: Dialog {
        id: form
        property alias hint: field.placeholderText
        // Names the field above it and to assistive technology.
        property alias label: fieldLabel.text
        property alias field: field
        property alias errorText: error.text
        property bool secret: false
        signal accept()
        modal: true
        Overlay.modal: Scrim {}
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: section.dialogWidth
        onAboutToShow: { field.text = ""; error.text = "" }
        ColumnLayout {
            width: form.availableWidth
            Label {
                id: fieldLabel
                objectName: form.objectName + "Label"
                color: Material.hintTextColor
                font.pixelSize: 12
            }
            TextField {
                id: field
                objectName: form.objectName + "Field"
                Accessible.name: fieldLabel.text
                echoMode: form.secret ? TextInput.Password : TextInput.Normal
                Layout.fillWidth: true
                onAccepted: form.accept()
            }
            Label {
                id: error
                objectName: form.objectName + "Error"
                visible: text !== ""
                color: Material.color(Material.Red)
                font.pixelSize: 12
            }
        }
        footer: DialogButtonBox {
            Button { text: "Cancel"; flat: true; onClicked: form.close() }
            Button {
                objectName: form.objectName + "Accept"
                text: "Accept"
                flat: true
                enabled: !encryptionState.busy
                onClicked: form.accept()
            }
        }
    }

    FormDialog {
        id: passwordDialog
        objectName: "passwordDialog"
        title: "Enter your password"
        label: "Password"
        secret: true
        onAccept: {
            errorText = encryptionState.passwordError(field.text)
            if (errorText === "")
                encryptionState.enableWithPassword(field.text)
        }
    }

    FormDialog {
        id: keyDialog
        objectName: "keyDialog"
        title: "Enter your encryption key"
        label: "Encryption key (base64)"
        hint: "E.g.: Qm9yZWFsaXNEZWx0YTEyMw=="
        onAccept: {
            errorText = encryptionState.keyError(field.text)
            if (errorText === "")
                encryptionState.enableWithExistingKey(field.text)
        }
    }

    Dialog {
        id: filenameOnDialog
        objectName: "filenameOnDialog"
        title: "Filename encryption"
        modal: true
        Overlay.modal: Scrim {}
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: section.dialogWidth
        HelpText {
            width: filenameOnDialog.availableWidth
            text: "Do you want to protect your files and folders names before uploading?<br><br>Filename encryption is fully compatible with "
                  + section.rcloneLink + " in case you would like to read your filenames outside of Tessary. <br><br>Existing file names and directory names will remain as they are, only newly uploaded data gets encrypted."
        }
        footer: DialogButtonBox {
            Button { text: "Cancel"; flat: true; onClicked: filenameOnDialog.close() }
            Button {
                objectName: "enableFilenameButton"
                text: "Enable"
                flat: true
                onClicked: { filenameOnDialog.close(); encryptionState.setFilenameEncryption(true) }
            }
        }
    }

    Dialog {
        id: filenameOffDialog
        objectName: "filenameOffDialog"
        title: "Filename encryption"
        modal: true
        Overlay.modal: Scrim {}
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: section.dialogWidth
        Label {
            width: filenameOffDialog.availableWidth
            wrapMode: Text.Wrap
            text: "Would you like to disable filename encryption?\n\nPlease note that both encrypted and decrypted filepaths are not supported within the same bucket."
        }
        footer: DialogButtonBox {
            Button { text: "Cancel"; flat: true; onClicked: filenameOffDialog.close() }
            Button {
                objectName: "disableFilenameButton"
                text: "Disable"
                flat: true
                onClicked: { filenameOffDialog.close(); encryptionState.setFilenameEncryption(false) }
            }
        }
    }

    Dialog {
        id: keyDisplayDialog
        objectName: "keyDisplayDialog"
        title: "E2E encryption key"
        modal: true
        Overlay.modal: Scrim {}
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: section.dialogWidth
        // Read only when shown: the key is on screen only behind this explicit entry.
        onAboutToShow: keyText.text = encryptionState.masterKeyText()
        onClosed: keyText.text = ""
        TextEdit {
            id: keyText
            objectName: "keyText"
            width: keyDisplayDialog.availableWidth
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.WrapAnywhere
            color: Material.foreground
        }
    }
}
