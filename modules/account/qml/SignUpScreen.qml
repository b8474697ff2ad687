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
    readonly property SignUpForm entryForm: accountScreens.signUpForm(screen)

    title: "Create a new account"

    EmailField { entry: screen.entryForm }
    PasswordField { entry: screen.entryForm }
    Button {
        objectName: "submitButton"
        text: "Sign up"
        highlighted: true
        enabled: !screen.entryForm.busy
        Layout.fillWidth: true
        onClicked: screen.entryForm.submit()
    }

    footerLinks: LinkRow {
        question: "Already have an account?"
        link.objectName: "signInLink"
        link.text: "Sign in"
        link.onClicked: Core.router.push("/login")
    }
}
