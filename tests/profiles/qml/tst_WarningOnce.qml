import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.ProfilesProbe

// The warning shown until it is confirmed once.
Item {
    id: window
    width: 600
    height: 700

    Item { id: anchorItem; anchors.fill: parent }

    TestCase {
        name: "WarningOnce"
        when: windowShown

        function dialog() { return ProfilesProbe.warningDialog() }

        function init() {
            ProfilesProbe.seedProfiles()
            ProfilesProbe.attachWindow(anchorItem)
        }

        function answer(buttonName) {
            tryVerify(() => dialog() && dialog().opened)
            mouseClick(findChild(dialog(), buttonName))
        }

        function test_cancelledShowsAgainConfirmedNeverAgain() {
            ProfilesProbe.showWarning("Folder sync is experimental.", "sync-settings-warning-dialog", "Experimental tool")
            tryVerify(() => dialog() && dialog().opened)
            compare(findChild(dialog(), "warningTitle").text, "Experimental tool")
            compare(findChild(dialog(), "warningMessage").text, "Folder sync is experimental.")
            answer("warningCancel")
            tryCompare(ProfilesProbe, "warningResult", "none")
            tryVerify(() => !dialog())

            ProfilesProbe.showWarning("Folder sync is experimental.", "sync-settings-warning-dialog", "Experimental tool")
            answer("warningConfirm")
            tryCompare(ProfilesProbe, "warningResult", "true")
            tryVerify(() => !dialog())

            ProfilesProbe.showWarning("Folder sync is experimental.", "sync-settings-warning-dialog", "Experimental tool")
            tryCompare(ProfilesProbe, "warningResult", "false")
            wait(50)
            verify(!dialog())
            // Another key is a warning of its own.
            ProfilesProbe.showWarning("Backup is new.", "media-backup-warning-dialog", "Early release")
            answer("warningCancel")
            tryCompare(ProfilesProbe, "warningResult", "none")
        }
    }
}
