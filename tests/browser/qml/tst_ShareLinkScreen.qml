import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.Feedback
import Tessary.ShareLinkProbe
import "qrc:/qml/browser"

// The share-link screen over the provider tree's share state and a bucket of the S3 test server:
// the raw switch by the number of files, the bar's buttons before and after a link, copying with
// and without the warning, and the "Valid until" field writing the option.
Item {
    id: window
    width: 600
    height: 700

    Component {
        id: shareScreen
        ShareLinkScreen { anchors.fill: parent }
    }

    SignalSpy {
        id: snacks
        target: Feedback
        signalName: "snackRequested"
    }

    TestCase {
        name: "ShareLinkScreen"
        when: windowShown

        function item(root, name) {
            const found = findChild(root, name)
            verify(found, "no item " + name)
            return found
        }

        function openScreen(files, encrypted) {
            ShareLinkProbe.reset(encrypted)
            snacks.clear()
            const screen = createTemporaryObject(shareScreen, window, {arguments: {entries: ShareLinkProbe.entries(files)}})
            verify(screen)
            tryCompare(screen.state, "initialised", true)
            return screen
        }

        function createLink(screen) {
            mouseClick(item(screen, "createButton"))
            tryVerify(() => ShareLinkProbe.link() !== "", 20000)
            tryCompare(screen.state, "busy", false)
        }

        function test_rawSwitchOnlyForASingleFile() {
            let screen = openScreen(1, false)
            compare(item(screen, "shareTitle").text, "Files (1)")
            verify(item(screen, "rawBox").visible)
            screen.destroy()
            screen = openScreen(2, false)
            compare(item(screen, "shareTitle").text, "Files (2)")
            verify(!item(screen, "rawBox").visible)
        }

        function test_copyNeedsALinkAndCreateBecomesRecreate() {
            const screen = openScreen(2, false)
            const copy = item(screen, "copyButton")
            const create = item(screen, "createButton")
            verify(!copy.enabled)
            compare(create.text, "Create")
            verify(!item(screen, "shareButton").visible, "no share sheet on the desktop")
            createLink(screen)
            verify(copy.enabled)
            compare(create.text, "Recreate")
            verify(ShareLinkProbe.link().startsWith("https://viewer.example/s/"))
            tryVerify(() => snacks.signalArguments.some(args => args[0] === "Link generated"))
        }

        function test_withoutAKeyCopyFillsTheClipboardAtOnce() {
            const screen = openScreen(1, false)
            createLink(screen)
            mouseClick(item(screen, "copyButton"))
            compare(ShareLinkProbe.clipboardText(), ShareLinkProbe.link())
            verify(!findChild(screen, "shareLinkWarning").visible)
            compare(snacks.signalArguments[snacks.count - 1][0], "Link copied to clipboard")
        }

        function test_withAKeyTheWarningComesFirst() {
            const screen = openScreen(1, true)
            createLink(screen)
            verify(ShareLinkProbe.link().indexOf("#") > 0)
            mouseClick(item(screen, "copyButton"))
            const warning = findChild(screen, "shareLinkWarning")
            tryCompare(warning, "opened", true)
            compare(ShareLinkProbe.clipboardText(), "")
            verify(item(warning, "shareLinkWarningText").text.indexOf("Secure sharing") > 0)

            mouseClick(item(warning.footer, "shareCancelButton"))
            tryCompare(warning, "visible", false)
            compare(ShareLinkProbe.clipboardText(), "")

            mouseClick(item(screen, "copyButton"))
            tryCompare(warning, "opened", true)
            mouseClick(item(warning.footer, "shareAnywayButton"))
            tryCompare(warning, "visible", false)
            compare(ShareLinkProbe.clipboardText(), ShareLinkProbe.link())
        }

        function test_theLinkMadeIsShownBesideTheCopyButton() {
            const screen = openScreen(1, false)
            verify(!item(screen, "linkText").visible)
            createLink(screen)
            const shown = item(screen, "linkText")
            verify(shown.visible)
            compare(shown.text, ShareLinkProbe.link())
            shown.selectAll()
            compare(shown.selectedText, ShareLinkProbe.link())
        }

        function test_aRawLinkCarriesNoKeyAndCopiesWithoutTheWarning() {
            const screen = openScreen(1, true)
            mouseClick(item(screen, "rawSwitch"))
            tryCompare(screen.state, "raw", true)
            createLink(screen)
            verify(ShareLinkProbe.link().indexOf("#") < 0)
            // Snackbars of the earlier tests may still lie over the bar: the button's own click.
            item(screen, "copyButton").clicked()
            compare(ShareLinkProbe.clipboardText(), ShareLinkProbe.link())
            verify(!findChild(screen, "shareLinkWarning").visible)
        }

        // A day picked in the grid, confirmed, is stored as text that names the same instant.
        function test_pickedTimeIsWrittenIntoTheOption() {
            const screen = openScreen(1, false)
            compare(ShareLinkProbe.expiresAt(), "")
            const field = item(screen, "validUntilField")
            mouseClick(item(field, "dateTimeFieldTap"))
            const picker = field.picker
            tryCompare(picker, "opened", true)
            const tomorrow = new Date(screen.state.earliest.getTime() + 24 * 3600 * 1000)
            picker.shownMonth = tomorrow.getMonth()
            picker.shownYear = tomorrow.getFullYear()
            const day = item(picker.contentItem, "day_" + Qt.formatDate(tomorrow, "yyyy-MM-dd"))
            mouseClick(day)
            item(picker.contentItem, "hourBox").value = 9
            item(picker.contentItem, "minuteBox").value = 30
            mouseClick(item(picker.contentItem, "pickerOk"))
            tryCompare(picker, "visible", false)

            const stored = new Date(ShareLinkProbe.expiresAt())
            const expected = new Date(tomorrow.getFullYear(), tomorrow.getMonth(), tomorrow.getDate(), 9, 30)
            compare(stored.getTime(), expected.getTime())
            compare(screen.state.validUntil.getTime(), expected.getTime())
        }
    }
}
