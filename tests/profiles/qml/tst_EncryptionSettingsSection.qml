import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.Feedback
import Tessary.ProfilesProbe

// The encryption entries of the Security section, loaded as the settings screen loads them.
Item {
    id: window
    width: 600
    height: 800

    Loader {
        id: loader
        anchors.fill: parent
    }

    SignalSpy {
        id: snacks
        target: Feedback
        signalName: "snackRequested"
    }

    TestCase {
        name: "EncryptionSettingsSection"
        when: windowShown

        function section() { return loader.item }
        function item(name) {
            const found = findChild(section(), name)
            verify(found, "no item " + name)
            return found
        }
        function opened(name) {
            const dialog = item(name)
            tryVerify(() => dialog.opened, 3000, name + " did not open")
            return dialog
        }
        function lastSnack() { return snacks.count ? snacks.signalArguments[snacks.count - 1][0] : "" }

        function init() {
            ProfilesProbe.seedProfiles()
            snacks.clear()
            loader.source = ""
            loader.source = "qrc:/qml/profiles/EncryptionSettingsSection.qml"
            tryVerify(() => loader.status === Loader.Ready)
            waitForRendering(section())
        }

        function enableWithPassword(password) {
            mouseClick(item("e2eeRowSwitch"))
            mouseClick(findChild(opened("e2eeOnDialog"), "startButton"))
            const dialog = opened("passwordDialog")
            item("passwordDialogField").text = password
            mouseClick(item("passwordDialogAccept"))
            return dialog
        }

        function test_offStateTexts() {
            verify(!item("e2eeRowSwitch").checked)
            compare(item("e2eeRowSubtitle").text, "Turn on to encrypt your file contents before uploading")
            compare(item("filenameRowSubtitle").text, "Turn on to encrypt your file and directory names before uploading")
            verify(!item("showKeyEntry").visible)
        }

        function test_filenameEncryptionRefusedWithoutE2ee() {
            mouseClick(item("filenameRowSwitch"))
            tryVerify(() => lastSnack() === "Filename encryption can't be enabled if E2E encryption isn't configured.")
            verify(!item("filenameRowSwitch").checked)
            verify(!item("filenameOnDialog").visible)
        }

        function test_enableWithPasswordThenShowTheKey() {
            const dialog = enableWithPassword("")
            compare(item("passwordDialogError").text, "Please enter password")
            verify(dialog.visible)

            item("passwordDialogField").text = "pw"
            mouseClick(item("passwordDialogAccept"))
            tryVerify(() => !dialog.visible)
            verify(item("e2eeRowSwitch").checked)
            verify(item("filenameRowSwitch").checked)
            compare(item("e2eeRowSubtitle").text,
                    "Uploaded files are encrypted using Rclone compatible cipher before leaving this device")
            compare(item("filenameRowSubtitle").text,
                    "Uploaded file and directory names are encrypted using Rclone compatible cipher")
            compare(ProfilesProbe.storedMasterKey(), "cHc=")
            tryVerify(() => lastSnack() === "E2EE enabled")

            verify(item("showKeyEntry").visible)
            mouseClick(item("showKeyEntry"))
            opened("keyDisplayDialog")
            compare(item("keyText").text, "cHc=")
            item("keyDisplayDialog").close()
        }

        // Each form names its field above it, and to assistive technology.
        function test_formFieldsAreLabelled_data() {
            return [{tag: "password", opener: "startButton", dialog: "passwordDialog", label: "Password"},
                    {tag: "key", opener: "existingKeyButton", dialog: "keyDialog", label: "Encryption key (base64)"}]
        }
        function test_formFieldsAreLabelled(data) {
            mouseClick(item("e2eeRowSwitch"))
            mouseClick(findChild(opened("e2eeOnDialog"), data.opener))
            const dialog = opened(data.dialog)
            const field = item(data.dialog + "Field")
            const label = item(data.dialog + "Label")
            compare(label.text, data.label)
            verify(label.visible && label.height > 0)
            verify(label.mapToItem(field, 0, label.height).y <= 0, "the label is not above its field")
            compare(field.Accessible.name, data.label)
            dialog.close()
        }

        function test_existingKeyFormChecks() {
            mouseClick(item("e2eeRowSwitch"))
            mouseClick(findChild(opened("e2eeOnDialog"), "existingKeyButton"))
            const dialog = opened("keyDialog")
            compare(item("keyDialogField").placeholderText, "E.g.: Qm9yZWFsaXNEZWx0YTEyMw==")
            item("keyDialogField").text = ""
            mouseClick(item("keyDialogAccept"))
            compare(item("keyDialogError").text, "Please enter key")
            item("keyDialogField").text = "no base64"
            mouseClick(item("keyDialogAccept"))
            compare(item("keyDialogError").text, "Key must be Base64 encoded")
            verify(dialog.visible)
            verify(!item("e2eeRowSwitch").checked)

            item("keyDialogField").text = "AQ=="
            mouseClick(item("keyDialogAccept"))
            tryVerify(() => !dialog.visible)
            compare(ProfilesProbe.storedMasterKey(), "AQ==")
        }

        function test_disableAsksTwiceAndAKeyringFailureChangesNothing() {
            const passwordDialog = enableWithPassword("pw")
            tryVerify(() => !passwordDialog.visible)
            mouseClick(item("e2eeRowSwitch"))
            verify(item("e2eeRowSwitch").checked) // only the dialogs change it
            mouseClick(findChild(opened("e2eeOffDialog"), "disableButton"))
            const confirm = opened("confirmDisableDialog")

            ProfilesProbe.setKeyringFailing(true)
            mouseClick(item("confirmDisableButton"))
            wait(300)
            verify(confirm.visible)
            verify(item("e2eeRowSwitch").checked)
            verify(item("filenameRowSwitch").checked)

            ProfilesProbe.setKeyringFailing(false)
            mouseClick(item("confirmDisableButton"))
            tryVerify(() => !confirm.visible)
            verify(!item("e2eeRowSwitch").checked)
            verify(!item("filenameRowSwitch").checked)
            compare(ProfilesProbe.storedMasterKey(), "")
        }

        function test_dismissingTheTurningOnDialogChangesNothing() {
            mouseClick(item("e2eeRowSwitch"))
            const dialog = opened("e2eeOnDialog")
            compare(dialog.title, "End-to-end encryption")
            dialog.close()
            tryVerify(() => !dialog.visible)
            verify(!item("e2eeRowSwitch").checked)
            compare(ProfilesProbe.storedMasterKey(), "")
        }

        function test_filenameSwitchOffAndOnAgain() {
            const passwordDialog = enableWithPassword("pw")
            tryVerify(() => !passwordDialog.visible)
            mouseClick(item("filenameRowSwitch"))
            const offDialog = opened("filenameOffDialog")
            mouseClick(findChild(offDialog, "disableFilenameButton"))
            tryVerify(() => !item("filenameRowSwitch").checked && !offDialog.visible)
            verify(item("e2eeRowSwitch").checked)

            mouseClick(item("filenameRowSwitch"))
            const dialog = opened("filenameOnDialog")
            compare(dialog.title, "Filename encryption")
            mouseClick(findChild(dialog, "enableFilenameButton"))
            tryVerify(() => item("filenameRowSwitch").checked)
            tryVerify(() => lastSnack() === "Filename encryption enabled")
        }
    }
}
