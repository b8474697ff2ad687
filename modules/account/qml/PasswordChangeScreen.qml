import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessary.Core
import Tessary.Account
import "qrc:/qml/core/signin"

// The set-new-password screen ("/password-change"), where a recovery link leads.
LoginPageLayout {
    id: screen
    property var route
    property var arguments
    readonly property SetNewPasswordForm entryForm: accountScreens.setNewPasswordForm(screen)

    title: "Set new password"

    PasswordField { entry: screen.entryForm }
    Button {
        objectName: "submitButton"
        text: "Confirm"
        highlighted: true
        enabled: !screen.entryForm.busy
        Layout.fillWidth: true
        onClicked: screen.entryForm.submit()
    }
    Button {
        objectName: "goBackLink"
        text: "Go back"
        flat: true
        Layout.alignment: Qt.AlignHCenter
        onClicked: Core.router.go("/login")
    }
}
