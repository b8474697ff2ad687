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
    readonly property alias entryForm: entry

    title: "Sign in to your account"

    // The app's provider tree from the start-up's context (absent in screen tests).
    readonly property var appServices: typeof services !== "undefined" ? services : null

    SignInForm {
        id: entry
        services: screen.appServices
    }

    EmailField { entry: entry }
    PasswordField { entry: entry }
    TermsAcceptanceField {
        checked: entry.termsAccepted
        error: entry.errors.terms || ""
        onToggled: checked => entry.termsAccepted = checked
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
        enabled: !entry.busy
        Layout.fillWidth: true
        onClicked: entry.submit()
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
