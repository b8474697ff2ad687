import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessary.Core
import Tessary.Account
import "qrc:/qml/core/signin"

// The sign-up screen ("/register").
LoginPageLayout {
    id: screen
    property var route
    property var arguments
    readonly property alias entryForm: entry

    title: "Create a new account"

    readonly property var appServices: typeof services !== "undefined" ? services : null

    SignUpForm {
        id: entry
        services: screen.appServices
    }

    EmailField { entry: entry }
    PasswordField { entry: entry }
    Button {
        objectName: "submitButton"
        text: "Sign up"
        highlighted: true
        enabled: !entry.busy
        Layout.fillWidth: true
        onClicked: entry.submit()
    }

    footerLinks: LinkRow {
        question: "Already have an account?"
        link.objectName: "signInLink"
        link.text: "Sign in"
        link.onClicked: Core.router.push("/login")
    }
}
