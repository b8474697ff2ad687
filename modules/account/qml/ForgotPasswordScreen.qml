import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessary.Core
import Tessary.Account
import "qrc:/qml/core/signin"

// The forgotten-password screen ("/forgot"): the reset mail, and on to "/password-change" once
// the user follows its link.
LoginPageLayout {
    id: screen
    property var route
    property var arguments
    readonly property ForgotPasswordForm entryForm: accountScreens.forgotPasswordForm(screen)

    title: "Enter your email address, so we can send you a password reset link."

    EmailField {
        entry: screen.entryForm
        field.onAccepted: screen.entryForm.submit()
    }
    Button {
        objectName: "submitButton"
        text: "Continue"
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
