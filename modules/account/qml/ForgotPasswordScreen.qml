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
    readonly property alias entryForm: entry

    title: "Enter your email address, so we can send you a password reset link."

    readonly property var appServices: typeof services !== "undefined" ? services : null

    ForgotPasswordForm {
        id: entry
        services: screen.appServices
    }

    EmailField {
        entry: entry
        field.onAccepted: entry.submit()
    }
    Button {
        objectName: "submitButton"
        text: "Continue"
        highlighted: true
        enabled: !entry.busy
        Layout.fillWidth: true
        onClicked: entry.submit()
    }
    Button {
        objectName: "goBackLink"
        text: "Go back"
        flat: true
        Layout.alignment: Qt.AlignHCenter
        onClicked: Core.router.go("/login")
    }
}
