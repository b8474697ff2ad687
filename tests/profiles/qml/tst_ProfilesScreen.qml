import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.Feedback
import Tessary.Core
import Tessary.ProfilesProbe

// The profiles screen over saved profiles: the tiles in their order with the active one
// highlighted, a failed switch offering "Switch anyway", and removal behind its dialog.
Item {
    id: window
    width: 600
    height: 700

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
        name: "ProfilesScreen"
        when: windowShown

        function screen() { return loader.item }
        function item(name) {
            const found = findChild(screen(), name)
            verify(found, "no item " + name)
            return found
        }
        function tile(index) { return item("profileTile_" + index) }
        function label(parentItem, name) { return findChild(parentItem, name) }

        function init() {
            ProfilesProbe.seedProfiles()
            snacks.clear()
            loader.source = ""
            loader.source = "qrc:/qml/profiles/ProfilesScreen.qml"
            tryVerify(() => loader.status === Loader.Ready)
            waitForRendering(screen())
        }

        function test_tilesInOrderWithTheActiveOneHighlighted() {
            const tiles = screen().profilesState.tiles
            compare(tiles.length, 3)
            // Managed first, then the most recently used (activating alpha stamped it now).
            verify(tiles[0].managed)
            compare(tiles[0].subtitle, "someone@example.com")
            verify(label(tile(0), "managedIcon").visible)
            verify(!label(tile(0), "tileTitle").visible)
            compare(label(tile(1), "tileTitle").text, "alpha")
            verify(!label(tile(1), "lockIcon").visible)
            compare(label(tile(1), "tileSubtitle").text, "AKIA-alpha\nhttp://127.0.0.1:9")
            compare(label(tile(2), "tileTitle").text, "beta")
            verify(label(tile(2), "lockIcon").visible)
            // Only the active profile's tile is highlighted.
            verify(tiles[1].active)
            verify(!tiles[2].active)
            verify(label(tile(1), "tileHighlight").color.a > 0)
            compare(label(tile(2), "tileHighlight").color.a, 0)
        }

        function test_addLeadsToTheConnectScreen() {
            mouseClick(item("addProfileButton"))
            tryCompare(Core.router, "location", "/loginS3")
        }

        function test_failedSwitchOffersSwitchAnyway() {
            mouseClick(tile(2))
            tryVerify(() => snacks.count > 0, 10000)
            const shown = snacks.signalArguments[snacks.count - 1]
            compare(shown[0], "Login has failed.")
            compare(shown[3], "Switch anyway")
            compare(ProfilesProbe.activeBucket(), "alpha")
            compare(ProfilesProbe.navigations.length, 0)

            Feedback.triggerSnackAction(shown[4])
            tryCompare(ProfilesProbe, "navigations", ["beta /"])
            compare(ProfilesProbe.activeBucket(), "beta")
            // The list follows: beta is the highlighted tile, and the only one.
            tryVerify(() => screen().profilesState.tiles.filter(t => t.active).map(t => t.title).join() === "beta")
        }

        function test_removeAsksFirstThenRemoves() {
            mouseClick(findChild(tile(2), "removeButton"))
            const dialog = item("removeDialog")
            tryVerify(() => dialog.opened)
            compare(item("removeText").text, "Remove this profile?")
            mouseClick(item("removeCancel"))
            tryVerify(() => !dialog.visible)
            compare(ProfilesProbe.storedProfileCount(), 3)

            mouseClick(findChild(tile(2), "removeButton"))
            tryVerify(() => dialog.opened)
            mouseClick(item("removeConfirm"))
            tryVerify(() => !dialog.visible)
            compare(ProfilesProbe.storedProfileCount(), 2)
            compare(screen().profilesState.tiles.length, 2)
            compare(label(tile(1), "tileTitle").text, "alpha")
        }

        function test_failedRemovalKeepsTheDialogAndTheProfile() {
            mouseClick(findChild(tile(2), "removeButton"))
            const dialog = item("removeDialog")
            tryVerify(() => dialog.opened)
            ProfilesProbe.setKeyringFailing(true)
            mouseClick(item("removeConfirm"))
            wait(200)
            verify(dialog.visible)
            compare(screen().profilesState.tiles.length, 3)
            ProfilesProbe.setKeyringFailing(false)
            dialog.close()
        }
    }
}
