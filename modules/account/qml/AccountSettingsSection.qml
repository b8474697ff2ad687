import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Account
import "qrc:/qml/core/feedback"
import "qrc:/qml/core/settings"

// The rows of the settings screen's "Account" section for a signed-in managed account, and the
// dialogs they open.
ColumnLayout {
    id: section
    spacing: 0

    readonly property real dialogWidth: Math.min(Overlay.overlay ? Overlay.overlay.width * 0.9 : 450, 450)
    readonly property alias passwordDialog: passwordDialog
    readonly property alias emailDialog: emailDialog
    readonly property alias deleteDialog: deleteDialog

    readonly property AccountSettingsState accountState: accountScreens.settingsState(section)

    Connections {
        target: section.accountState
        function onDeleted() { deleteDialog.close() }
    }

    SettingsTile {
        objectName: "changePasswordTile"
        title: "Change password"
        glyph: "password"
        onClicked: passwordDialog.open()
    }
    SettingsTile {
        objectName: "changeEmailTile"
        title: "Change e-mail"
        glyph: "alternate_email"
        onClicked: emailDialog.open()
    }
    // The second factor is not offered yet: the switch shows the profile's state and stays put.
    SettingsSwitchTile {
        objectName: "twoFactorSwitch"
        title: section.accountState.twoFactorEnabled ? "Disable 2FA" : "Enable 2FA"
        value: section.accountState.twoFactorEnabled
        subtitleOn: "Feature not yet available. Planned delivery ~Q3 2023"
        subtitleOff: subtitleOn
        glyphOn: "security"
    }
    SettingsTile {
        objectName: "deleteAccountTile"
        title: "Delete account"
        glyph: "delete_forever"
        onClicked: deleteDialog.open()
    }

    // A dialog of one field; its form lives as long as the dialog is open, so every opening
    // starts empty with the password hidden.
    component FormDialog: Dialog {
        id: dialog
        property Component form
        property string submitText
        readonly property var formState: loader.item ? loader.item.formState : null
        modal: true
        Overlay.modal: Scrim {}
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: section.dialogWidth
        background: Rectangle {
            color: dialog.Material.dialogColor
            radius: 4
        }
        contentItem: Loader {
            id: loader
            active: dialog.visible
            sourceComponent: dialog.form
        }
        footer: DialogButtonBox {
            Button {
                objectName: dialog.objectName + "Cancel"
                text: "Cancel"
                flat: true
                onClicked: dialog.close()
            }
            Button {
                objectName: dialog.objectName + "Submit"
                text: dialog.submitText
                flat: true
                enabled: dialog.formState !== null && !dialog.formState.busy
                onClicked: dialog.formState.submit()
            }
        }
    }

    FormDialog {
        id: passwordDialog
        objectName: "changePasswordDialog"
        title: "Provide new password"
        submitText: "Change"
        form: ColumnLayout {
            id: passwordColumn
            readonly property ChangePasswordForm formState: accountScreens.changePasswordForm(passwordColumn)
            Connections {
                target: passwordColumn.formState
                function onDone() { passwordDialog.close() }
            }
            TextField {
                objectName: "changePasswordField"
                placeholderText: "Password"
                echoMode: passwordColumn.formState.passwordShown ? TextInput.Normal : TextInput.Password
                text: passwordColumn.formState.password
                onTextEdited: passwordColumn.formState.password = text
                onAccepted: passwordColumn.formState.submit()
                rightPadding: showButton.width
                Layout.fillWidth: true
                ToolButton {
                    id: showButton
                    objectName: "changePasswordShow"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    text: passwordColumn.formState.passwordShown ? "visibility_off" : "visibility"
                    font.family: "Material Icons"
                    font.pixelSize: 20
                    // Material buttons upper-case their text, which would break the icon's name.
                    font.capitalization: Font.MixedCase
                    onClicked: passwordColumn.formState.passwordShown = !passwordColumn.formState.passwordShown
                }
            }
            ErrorLine { objectName: "changePasswordError"; text: passwordColumn.formState.errors.password || "" }
        }
    }

    FormDialog {
        id: emailDialog
        objectName: "changeEmailDialog"
        title: "Provide new e-mail address"
        submitText: "Request change"
        form: ColumnLayout {
            id: emailColumn
            readonly property ChangeEmailForm formState: accountScreens.changeEmailForm(emailColumn)
            Connections {
                target: emailColumn.formState
                function onDone() { emailDialog.close() }
            }
            TextField {
                objectName: "changeEmailField"
                placeholderText: "E-mail"
                inputMethodHints: Qt.ImhEmailCharactersOnly
                text: emailColumn.formState.email
                onTextEdited: emailColumn.formState.email = text
                onAccepted: emailColumn.formState.submit()
                Layout.fillWidth: true
            }
            ErrorLine { objectName: "changeEmailError"; text: emailColumn.formState.errors.email || "" }
        }
    }

    component Paragraph: Label {
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    component ErrorLine: Label {
        visible: text !== ""
        color: Material.color(Material.Red)
        font.pixelSize: 12
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }

    Dialog {
        id: deleteDialog
        objectName: "deleteAccountDialog"
        modal: true
        Overlay.modal: Scrim {}
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: section.dialogWidth
        background: Rectangle {
            color: deleteDialog.Material.dialogColor
            radius: 4
        }
        header: RowLayout {
            spacing: 12
            Label {
                text: "warning"
                font.family: "Material Icons"
                font.pixelSize: 24
                color: Material.color(Material.Red)
                Layout.leftMargin: 24
                Layout.topMargin: 24
            }
            Label {
                objectName: "deleteAccountTitle"
                text: "Are you sure?"
                font.pixelSize: 20
                font.bold: true
                Layout.topMargin: 24
                Layout.fillWidth: true
            }
        }
        ColumnLayout {
            width: deleteDialog.availableWidth
            spacing: 12
            Paragraph {
                objectName: "deleteAccountParagraph0"
                text: "This deletes your account permanently along with all your data. Depending on the amount of data and number of files it will take up to a few days to complete."
            }
            Paragraph {
                objectName: "deleteAccountParagraph1"
                text: "This operation is irreversible, once you confirm deletion there is no return point."
            }
            Paragraph {
                objectName: "deleteAccountParagraph2"
                text: "Are you sure to delete your account permanently?"
            }
        }
        footer: DialogButtonBox {
            Button {
                objectName: "deleteAccountConfirm"
                text: "Delete anyway"
                flat: true
                enabled: !section.accountState.deleting
                Material.foreground: Material.Red
                onClicked: section.accountState.deleteAccount()
            }
            Button {
                objectName: "deleteAccountCancel"
                text: "Cancel"
                flat: true
                enabled: !section.accountState.deleting
                onClicked: deleteDialog.close()
            }
        }
    }
}
