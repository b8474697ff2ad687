import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessary.Core
import Tessary.Account
import "qrc:/qml/core/signin"

// The sign-in screen ("/login"): e-mail, password and the terms box. Its form listens to the
// account's events while the screen lives and runs the managed login after a sign-in.
LoginPageLayout {
    id: screen
    property var route
    property var arguments
    readonly property SignInForm entryForm: accountScreens.signInForm(screen)

    title: "Sign in to your account"

    EmailField { entry: screen.entryForm }
    PasswordField { entry: screen.entryForm }
    TermsAcceptanceField {
        checked: screen.entryForm.termsAccepted
        error: screen.entryForm.errors.terms || ""
        onToggled: checked => screen.entryForm.termsAccepted = checked
    }
    Button {
        objectName: "forgotPasswordLink"
        text: "Forgot password?"
        flat: true
        Layout.alignment: Qt.AlignRight
        onClicked: Core.router.push("/forgot")
    }
    Button {
        objectName: "submitButton"
        text: "Sign in"
        highlighted: true
        enabled: !screen.entryForm.busy
        Layout.fillWidth: true
        onClicked: screen.entryForm.submit()
    }

    footerLinks: [
        LinkRow {
            question: "Don't have an account?"
            link.objectName: "signUpLink"
            link.text: "Sign up"
            link.onClicked: Core.router.push("/register")
        },
        LinkRow {
            question: "Already have an S3 account?"
            link.objectName: "connectLink"
            link.text: "Connect"
            link.onClicked: Core.router.push("/loginS3")
        }
    ]
}
