import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.Feedback
import Tessary.Core
import Tessary.AccountProbe

// The four account entry screens over stand-ins of the account and hosted storage services:
// their validators in order, the terms box, refusals as toasts or under their fields, the busy
// form ignoring a second tap, what each success shows and where it leads, the recovery event,
// the back key held while a progress dialog shows, and a whole sign-in ending on "/".
Item {
    id: window
    width: 600
    height: 900

    Loader {
        id: loader
        anchors.fill: parent
    }

    TestCase {
        name: "AccountScreens"
        when: windowShown

        function screen() { return loader.item }
        function item(name) {
            const found = findChild(screen(), name)
            verify(found, "no item " + name)
            return found
        }
        function open(file) {
            AccountProbe.reset()
            loader.source = ""
            loader.source = "qrc:/qml/account/" + file + ".qml"
            tryVerify(() => loader.status === Loader.Ready)
            waitForRendering(screen())
        }
        function type(name, text) {
            item(name).text = text
        }
        function tap(name) {
            mouseClick(item(name))
        }
        function errorUnder(name) {
            const label = item(name + "Error")
            return label.visible ? label.text : ""
        }
        function cleanup() {
            AccountProbe.hideProgress()
            loader.source = ""
        }

        function test_validators_data() {
            return [
                {tag: "sign-in, empty", file: "SignInScreen", email: "", password: "",
                 emailError: "This field cannot be empty.", passwordError: "This field cannot be empty."},
                {tag: "sign-in, bad address", file: "SignInScreen", email: "ann@example", password: "pw",
                 emailError: "This field requires a valid email address.", passwordError: ""},
                {tag: "sign-in, white space", file: "SignInScreen", email: "ann @example.com", password: "pw",
                 emailError: "This field requires a valid email address.", passwordError: ""},
                {tag: "sign-up, empty", file: "SignUpScreen", email: "", password: "",
                 emailError: "This field cannot be empty", passwordError: "This field cannot be empty"},
                {tag: "sign-up, two @", file: "SignUpScreen", email: "a@b@example.com", password: "pw",
                 emailError: "This field requires a valid email address.", passwordError: ""},
                {tag: "forgot, empty", file: "ForgotPasswordScreen", email: "",
                 emailError: "This field cannot be empty", passwordError: undefined},
                {tag: "forgot, no local part", file: "ForgotPasswordScreen", email: "@example.com",
                 emailError: "This field requires a valid email address.", passwordError: undefined},
                {tag: "new password, empty", file: "PasswordChangeScreen", password: "",
                 emailError: undefined, passwordError: "This field cannot be empty."},
            ]
        }
        function test_validators(data) {
            open(data.file)
            if (data.email !== undefined)
                type("emailField", data.email)
            if (data.password !== undefined)
                type("passwordField", data.password)
            tap("submitButton")
            if (data.emailError !== undefined)
                compare(errorUnder("emailField"), data.emailError)
            if (data.passwordError !== undefined)
                compare(errorUnder("passwordField"), data.passwordError)
            wait(50)
            compare(AccountProbe.accountCalls(), [])
        }

        function test_fieldsHideThePasswordAndAskForTheEmailKeyboard() {
            open("SignInScreen")
            const password = item("passwordField")
            compare(password.echoMode, TextInput.Password)
            tap("passwordFieldToggle")
            compare(password.echoMode, TextInput.Normal)
            tap("passwordFieldToggle")
            compare(password.echoMode, TextInput.Password)
            verify(item("emailField").inputMethodHints & Qt.ImhEmailCharactersOnly)
        }

        function test_termsMustBeTickedBeforeAnythingIsSent() {
            open("SignInScreen")
            type("emailField", "ann@example.com")
            type("passwordField", "correct horse battery")
            tap("submitButton")
            compare(item("termsError").text, "This must be checked")
            verify(item("termsError").visible)
            wait(50)
            compare(AccountProbe.accountCalls(), [])
            tap("termsCheckBox")
            tap("submitButton")
            tryVerify(() => AccountProbe.activations().length === 1, 10000)
            compare(AccountProbe.activations(), ["/"])
        }

        function test_aWholeSignInEndsOnHomeWithTheManagedProfile() {
            open("SignInScreen")
            type("emailField", "ann@example.com")
            type("passwordField", "correct horse battery")
            tap("termsCheckBox")
            item("passwordField").forceActiveFocus()
            keyClick(Qt.Key_Return)
            tryVerify(() => AccountProbe.activations().length === 1, 10000)
            compare(AccountProbe.activations(), ["/"])
            compare(AccountProbe.hostedCalls(), ["/session"])
            verify(AccountProbe.managedProfileActiveAndListed())
            compare(AccountProbe.accountCalls(), ["POST /account/sign-in"])
        }

        function test_refusals_data() {
            return [
                {tag: "sign-in refused", file: "SignInScreen", email: "ann@example.com", password: "wrong one",
                 terms: true, toast: "Invalid login credentials", field: "", fieldError: ""},
                {tag: "sign-up, a field refused", file: "SignUpScreen", email: "new@example.com", password: "short",
                 toast: "", field: "passwordField", fieldError: "Password should be at least 8 characters"},
                {tag: "sign-in, a field refused", file: "SignInScreen", email: "ann@example.com", password: "x",
                 terms: true, refuse: ["/account/sign-in", 422, '{"errors": {"email": "Email not confirmed"}}'],
                 toast: "", field: "emailField", fieldError: "Email not confirmed"},
                {tag: "reset refused with a message", file: "ForgotPasswordScreen", email: "ann@example.com",
                 refuse: ["/account/recover", 429, '{"message": "Too many requests"}'],
                 toast: "Too many requests", field: "", fieldError: ""},
                {tag: "reset, a field refused", file: "ForgotPasswordScreen", email: "ann@example.com",
                 refuse: ["/account/recover", 422, '{"errors": {"email": "Unknown domain"}}'],
                 toast: "", field: "emailField", fieldError: "An unknown error occurred. Please try again."},
                {tag: "new password without a session", file: "PasswordChangeScreen", password: "new secret pw",
                 toast: "Nobody is signed in", field: "", fieldError: ""},
                {tag: "sign-up, a reply without its user", file: "SignUpScreen", email: "new@example.com",
                 password: "long enough pw", refuse: ["/account/sign-up", 200, '{"id": "u-9"}'],
                 toast: "Unexpected error occurred", field: "", fieldError: ""},
            ]
        }
        function test_refusals(data) {
            open(data.file)
            if (data.refuse)
                AccountProbe.refuse(data.refuse[0], data.refuse[1], data.refuse[2])
            if (data.email !== undefined)
                type("emailField", data.email)
            if (data.password !== undefined)
                type("passwordField", data.password)
            if (data.terms)
                tap("termsCheckBox")
            tap("submitButton")
            if (data.toast !== "")
                tryVerify(() => AccountProbe.shown().length > 0)
            if (data.field !== "")
                tryVerify(() => errorUnder(data.field) !== "")
            tryVerify(() => !screen().entryForm.busy)
            compare(AccountProbe.shown(), data.toast !== "" ? [data.toast] : [])
            if (data.field !== "")
                compare(errorUnder(data.field), data.fieldError)
            compare(AccountProbe.activations(), [])
        }

        function test_aSecondTapWhileTheServiceHoldsTheReplySendsNothing_data() {
            return [
                {tag: "sign-in", file: "SignInScreen", email: "ann@example.com", password: "correct horse battery", terms: true},
                {tag: "sign-up", file: "SignUpScreen", email: "new@example.com", password: "long enough pw"},
                {tag: "forgot", file: "ForgotPasswordScreen", email: "ann@example.com"},
            ]
        }
        function test_aSecondTapWhileTheServiceHoldsTheReplySendsNothing(data) {
            open(data.file)
            if (data.email !== undefined)
                type("emailField", data.email)
            if (data.password !== undefined)
                type("passwordField", data.password)
            if (data.terms)
                tap("termsCheckBox")
            AccountProbe.holdReplies()
            tap("submitButton")
            tryVerify(() => AccountProbe.accountCalls().length === 1)
            verify(!item("submitButton").enabled)
            screen().entryForm.submit() // what enter in the last field does
            wait(100)
            compare(AccountProbe.accountCalls().length, 1)
            AccountProbe.releaseReplies()
            tryVerify(() => !screen() || !screen().entryForm.busy)
        }

        function test_whatEachSuccessShowsAndWhereItLeads_data() {
            return [
                {tag: "sign-up", file: "SignUpScreen", email: "new@example.com", password: "long enough pw",
                 message: "Please activate your account by confirming the link in the e-mail message", location: "/login"},
                {tag: "reset, a known address", file: "ForgotPasswordScreen", email: "ann@example.com",
                 message: "If an e-mail exists you shall receive a password reset message", location: "/login"},
                {tag: "reset, an unknown address", file: "ForgotPasswordScreen", email: "nobody@example.org",
                 message: "If an e-mail exists you shall receive a password reset message", location: "/login"},
                {tag: "new password", file: "PasswordChangeScreen", password: "a new secret", signedIn: true,
                 message: "Password has been set", location: "/"},
            ]
        }
        function test_whatEachSuccessShowsAndWhereItLeads(data) {
            open(data.file)
            if (data.signedIn)
                AccountProbe.signIn()
            if (data.email !== undefined)
                type("emailField", data.email)
            if (data.password !== undefined)
                type("passwordField", data.password)
            tap("submitButton")
            tryVerify(() => AccountProbe.shown().length > 0)
            compare(AccountProbe.shown(), [data.message])
            tryCompare(Core.router, "location", data.location)
            compare(AccountProbe.activations(), [])
        }

        function test_aRecoveryLinkMovesTheForgottenPasswordScreen_data() {
            return [{tag: "passwordRecovery", change: "passwordRecovery"}, {tag: "signedIn", change: "signedIn"}]
        }
        function test_aRecoveryLinkMovesTheForgottenPasswordScreen(data) {
            open("ForgotPasswordScreen")
            compare(Core.router.location, "/login")
            AccountProbe.announce(data.change)
            tryCompare(Core.router, "location", "/password-change")
            compare(AccountProbe.activations(), [])
        }

        // Each screen after a refused submit, for a person to look at (only under screenshots.sh).
        function test_screenshots() {
            const folder = AccountProbe.screenshotFolder()
            if (folder === "")
                skip("screenshots are taken by tests/account/screenshots.sh")
            for (const file of ["SignInScreen", "SignUpScreen", "ForgotPasswordScreen", "PasswordChangeScreen"]) {
                open(file)
                tap("submitButton")
                waitForRendering(screen())
                let saved = false
                screen().grabToImage(result => { saved = result.saveToFile(folder + "/" + file + ".png") })
                tryVerify(() => saved)
            }
        }

        function test_theBackKeyIsHeldWhileAProgressDialogShows() {
            open("SignInScreen")
            Core.router.push("/forgot")
            tryCompare(Core.router, "location", "/forgot")
            AccountProbe.showProgress("Logging in...")
            verify(!Core.router.pop())
            compare(Core.router.location, "/forgot")
            AccountProbe.hideProgress()
            verify(Core.router.pop())
            compare(Core.router.location, "/login")
        }
    }
}
