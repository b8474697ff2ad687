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
    readonly property alias entryForm: entry

    title: "Set new password"

    readonly property var appServices: typeof services !== "undefined" ? services : null

    SetNewPasswordForm {
        id: entry
        services: screen.appServices
    }

    PasswordField { entry: entry }
    Button {
        objectName: "submitButton"
        text: "Confirm"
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
