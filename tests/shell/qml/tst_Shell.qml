import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Tessary.Core
import Tessary.Feedback
import Tessary.ShellProbe
import "qrc:/qml/shell"

// The shell's screens in one window like the app's: the router's navigator, the release notice and
// the feedback host (AppRoot), over the S3 test server and the keyring of the test session.
Item {
    id: window
    width: 800
    height: 720

    property bool dark: false
    readonly property var colors: Core.palette(dark)
    Material.theme: dark ? Material.Dark : Material.Light
    Material.primary: colors["primary"]
    Material.accent: colors["primary"]
    Material.background: colors["background"]
    Material.foreground: colors["text-main"]

    Rectangle {
        anchors.fill: parent
        color: window.colors["background-alt"]
    }

    // Popups sit in the window's overlay, outside this item: the window carries the theme for them,
    // as the app's ApplicationWindow does.
    function styleWindow() {
        const colors = Core.palette(dark) // read here: the bindings above may not have followed dark yet
        ShellProbe.styleWindowOf(window, {theme: dark ? Material.Dark : Material.Light, primary: colors["primary"],
                                          accent: colors["primary"], background: colors["background"],
                                          foreground: colors["text-main"]})
    }
    onDarkChanged: styleWindow()

    AppRoot {
        id: appRoot
        anchors.fill: parent
    }

    SignalSpy {
        id: snacks
        target: Feedback
        signalName: "snackRequested"
    }

    TestCase {
        id: test
        name: "Shell"
        when: windowShown

        readonly property var router: Core.router
        readonly property var navigator: findChild(appRoot, "rootNavigator")

        function screen() {
            return navigator.currentItem ? navigator.currentItem.screen : null
        }

        function goTo(location) {
            router.go(location)
            tryVerify(function() { return navigator.currentItem && navigator.currentItem.location === router.location
                                          && !navigator.busy }, 5000)
            waitForRendering(navigator)
        }

        function item(name) {
            const found = findChild(screen(), name)
            verify(found, "no item " + name)
            return found
        }

        function type(name, text) {
            const field = item(name)
            field.text = text
        }

        function openConnect() {
            ShellProbe.clearProfile()
            goTo("/")
            compare(router.location, "/loginS3")
        }

        function initTestCase() {
            window.styleWindow()
        }

        function init() {
            Feedback.hideSnackRequested() // an earlier test's snackbar would cover the bottom bar
            snacks.clear()
            window.dark = false
        }

        function test_1_withoutProfileEveryProtectedPageOpensTheConnectScreen() {
            openConnect()
            compare(item("signInTitle").text, "Connect with your account")
            verify(!item("profilesButton").visible)
            goTo("/about")
            compare(router.location, "/loginS3")
            goTo("/logs")
            compare(router.location, "/logs")
        }

        function test_2_pagesOpenedWithoutProfileShowAnEmptyState() {
            ShellProbe.clearProfile()
            for (const location of ["/settings", "/search", "/sync"]) {
                goTo(location)
                compare(router.location, location)
                compare(item("noProfileTitle").text, "No storage connected")
            }
        }

        function test_3_connectFormValidationMessages() {
            openConnect()
            type("keyIdField", "AKIA")
            mouseClick(item("connectButton"))
            compare(item("keyIdFieldError").text, "")
            compare(item("applicationKeyFieldError").text, "This field cannot be empty")
            compare(item("bucketNameFieldError").text, "This field cannot be empty")
            compare(item("endpointFieldError").text, "This field cannot be empty")
            compare(item("termsError").text, "This must be checked")
            verify(!Feedback.progressShowing) // nothing was sent

            // The bucket picker asks for what it needs first.
            mouseClick(item("pickBucketButton"))
            tryCompare(snacks, "count", 1)
            compare(snacks.signalArguments[0][0], "Secret access key is required")
            verify(!item("bucketDialog").visible)
        }

        function test_3a_aFieldsMessageClearsWhenTheFieldChanges_data() {
            return [
                {tag: "access key id", field: "keyIdField", message: "keyIdFieldError"},
                {tag: "secret access key", field: "applicationKeyField", message: "applicationKeyFieldError"},
                {tag: "bucket", field: "bucketNameField", message: "bucketNameFieldError"},
                {tag: "endpoint", field: "endpointField", message: "endpointFieldError"},
                {tag: "terms", field: "termsCheckBox", message: "termsError"},
            ]
        }
        function test_3a_aFieldsMessageClearsWhenTheFieldChanges(data) {
            const messages = ["keyIdFieldError", "applicationKeyFieldError", "bucketNameFieldError",
                              "endpointFieldError", "termsError"]
            openConnect()
            mouseClick(item("connectButton"))
            for (const name of messages)
                verify(item(name).text !== "", name)

            const field = item(data.field)
            if (data.field === "termsCheckBox") {
                mouseClick(field, 10, field.height / 2)
            } else {
                mouseClick(field)
                keyClick(Qt.Key_A)
            }
            compare(item(data.message).text, "")
            for (const name of messages)
                if (name !== data.message)
                    verify(item(name).text !== "", name + " stays until its own field changes")
        }

        function test_3b_connectOpenedOverTheProfilesGoesBackThere() {
            openConnect()
            verify(!item("signInAppBar").visible, "the first screen of a new install has nowhere to go back to")

            ShellProbe.setActiveProfile("true")
            goTo("/profiles")
            mouseClick(item("addProfileButton"))
            tryCompare(router, "location", "/loginS3")
            tryVerify(function() { return !navigator.busy })
            const bar = item("signInAppBar")
            verify(bar.visible)
            const back = findChild(bar, "backButton")
            verify(back.visible)
            mouseClick(back)
            tryCompare(router, "location", "/profiles")
            compare(router.depth, 1)
        }

        function fillConnectForm(bucket) {
            type("keyIdField", ShellProbe.accessKey)
            type("applicationKeyField", ShellProbe.secretKey)
            type("bucketNameField", bucket)
            type("endpointField", ShellProbe.s3Endpoint)
            const terms = item("termsCheckBox")
            if (!terms.checked)
                mouseClick(terms, 10, terms.height / 2)
            verify(terms.checked)
        }

        function test_4_failedConnectShowsTheS3ErrorUnderTheEndpoint() {
            openConnect()
            fillConnectForm("no-such-bucket-here")
            mouseClick(item("connectButton"))
            tryVerify(function() { return item("endpointFieldError").text !== "" }, 15000)
            verify(item("endpointFieldError").text.indexOf("bucket does not exist") >= 0, item("endpointFieldError").text)
            compare(router.location, "/loginS3")
            tryCompare(Feedback, "progressShowing", false)
            compare(item("bucketNameField").text, "no-such-bucket-here")
        }

        function test_5_bucketPickerFillsTheBucketField() {
            openConnect()
            const bucket = ShellProbe.freshBucket(false)
            fillConnectForm("")
            mouseClick(item("pickBucketButton"))
            const dialog = item("bucketDialog")
            tryCompare(dialog, "opened", true, 10000)
            const choice = findChild(dialog.contentItem, "bucketChoice")
            const index = choice.model.indexOf(bucket)
            verify(index >= 0)
            choice.activated(index)
            tryCompare(dialog, "visible", false)
            compare(item("bucketNameField").text, bucket)
        }

        function test_6_connectLandsAtRootWithTheBottomNavigation() {
            openConnect()
            const bucket = ShellProbe.freshBucket(true)
            fillConnectForm(bucket.toUpperCase() + " ")
            mouseClick(item("connectButton"))
            tryCompare(router, "location", "/", 15000)
            tryVerify(function() { return screen() && screen().objectName === "HomeScreen" }, 5000)
            compare(ShellProbe.activeBucket(), bucket)
            verify(findChild(screen(), "bottomNavItem_Trash"), "versioned bucket: Trash is offered")
        }

        function test_7_bottomNavigationFollowsVersioningSupport() {
            ShellProbe.setActiveProfile("absent")
            goTo("/sync") // a route without a name: its bar would select Files
            goTo("/recent")
            verify(findChild(screen(), "bottomNavItem_Trash"))
            compare(findChild(screen(), "bottomNav").selectedIndex, 1)
            mouseClick(findChild(screen(), "bottomNavItem_Files"))
            tryCompare(router, "location", "/")

            ShellProbe.setActiveProfile("false")
            goTo("/recent")
            verify(findChild(screen(), "bottomNavItem_Files"))
            verify(!findChild(screen(), "bottomNavItem_Trash"))
            mouseClick(findChild(screen(), "bottomNavItem_Recent"))
            tryCompare(snacks, "count", 1)
            compare(snacks.signalArguments[0][0], "Recent screen requires Versioning to be enabled in the Settings")
            compare(router.location, "/recent")
        }

        function test_8_aboutPageLinksBetaTagAndVersionToLogs() {
            ShellProbe.setActiveProfile("true")
            goTo("/about")
            const links = ["Website", "Discord", "Contact", "Roadmap", "Bug report"]
            for (const label of links)
                verify(findChild(screen(), "aboutLink_" + label), label)
            verify(!findChild(screen(), "aboutLink_Rate us"))
            compare(item("betaTag").text, " (beta)")
            tryCompare(item("footerVersion"), "text", "v1.4.0")
            mouseClick(item("footerVersion"))
            tryCompare(router, "location", "/logs")
            compare(router.depth, 3)
        }

        function test_9_releaseNoticeShownAndAcknowledged() {
            ShellProbe.serveRelease("1.5.0")
            ShellProbe.clearProfile()
            goTo("/loginS3") // the sign-in layout starts the check
            const notice = findChild(appRoot, "releaseNotice")
            tryCompare(notice, "visible", true, 10000)
            compare(findChild(notice, "releaseTitle").text, "🎉 New version")
            verify(findChild(notice, "releaseMessage").text.indexOf("there is a new version v1.5.0 available") > 0)
            verify(findChild(notice, "releaseButton_Get new version"))
            verify(findChild(notice, "releaseButton_Changelog"))
            const requests = ShellProbe.releaseRequests()
            mouseClick(findChild(notice, "releaseButton_Acknowledge"))
            tryCompare(notice, "visible", false)
            compare(ShellProbe.acknowledgedVersion(), "1.5.0")
            // Answered once this run: the next page build asks no more.
            goTo("/register")
            goTo("/loginS3")
            wait(200)
            compare(ShellProbe.releaseRequests(), requests)
        }

        // A page already open follows a theme switch at once: its bottom navigation's background
        // and its items' labels.
        function test_anOpenPageFollowsTheThemeSwitch() {
            ShellProbe.setActiveProfile("true")
            goTo("/")
            const bar = findChild(screen(), "bottomNav")
            const label = findChild(findChild(screen(), "bottomNavItem_Recent"), "bottomNavLabel")
            for (const dark of [true, false, true]) {
                window.dark = dark
                const colors = Core.palette(dark)
                tryVerify(function() { return Qt.colorEqual(bar.Material.background, colors["background"]) }, 2000,
                          "the bar shows " + bar.Material.background + " in the " + (dark ? "dark" : "light") + " theme")
                // Readable: the label's lightness far from the bar's.
                const contrast = Math.abs(label.color.hslLightness - bar.Material.background.hslLightness)
                verify(contrast > 0.3, "label " + label.color + " on " + bar.Material.background)
            }
        }

        // The back action of a pushed page from the keyboard and the mouse; the root page stays.
        function test_backKeysAndTheMouseBackButtonPopAPushedPage_data() {
            return [{tag: "Escape", key: Qt.Key_Escape, modifiers: Qt.NoModifier},
                    {tag: "Alt+Left", key: Qt.Key_Left, modifiers: Qt.AltModifier},
                    {tag: "mouse back button", button: Qt.BackButton}]
        }
        function test_backKeysAndTheMouseBackButtonPopAPushedPage(data) {
            ShellProbe.setActiveProfile("true")
            goTo("/")
            router.push("/about")
            tryVerify(function() { return router.depth === 2 && !navigator.busy })
            const back = function() {
                if (data.button)
                    mouseClick(appRoot, 400, 400, data.button)
                else
                    keyClick(data.key, data.modifiers)
            }
            back()
            tryCompare(router, "location", "/")
            compare(router.depth, 1)
            back()
            wait(100)
            compare(router.location, "/")
        }

        // A progress dialog that may be dismissed closes on Escape, and the page under it stays.
        function test_escapeClosesADismissibleProgressDialog() {
            ShellProbe.setActiveProfile("true")
            goTo("/")
            router.push("/about")
            tryVerify(function() { return router.depth === 2 && !navigator.busy })
            ShellProbe.showDismissibleProgress("Working")
            tryCompare(Feedback, "progressShowing", true)
            keyClick(Qt.Key_Escape)
            tryCompare(Feedback, "progressShowing", false)
            compare(router.depth, 2)
        }

        // A dialog takes Escape for itself: it closes, the page stays.
        function test_escapeClosesAnOpenDialogFirst() {
            ShellProbe.setActiveProfile("true")
            goTo("/")
            router.push("/recent")
            tryVerify(function() { return router.depth === 2 && !navigator.busy })
            const drawer = navigator.currentItem.drawer
            drawer.open()
            tryCompare(drawer, "opened", true)
            keyClick(Qt.Key_Escape)
            tryCompare(drawer, "visible", false)
            compare(router.depth, 2)
        }

        // A dialog over the open drawer: the page beside them is darkened by both scrims (black at
        // 54 % each), in either theme, never lightened.
        function test_scrimBehindADialogOverTheDrawer_data() {
            return [{tag: "light", dark: false}, {tag: "dark", dark: true}]
        }
        function test_scrimBehindADialogOverTheDrawer(data) {
            if (Qt.platform.pluginName !== "xcb")
                skip("Material backgrounds render fully only on a display: the xvfb run checks this")
            window.dark = data.dark
            ShellProbe.setActiveProfile("true")
            goTo("/")
            const x = window.width - 40, y = window.height / 2 + 100 // beside the drawer and the dialog
            const page = grabImage(window)
            const expected = [page.red(x, y), page.green(x, y), page.blue(x, y)].map(function(c) { return c * 0.46 * 0.46 })

            mouseClick(item("drawerMenuButton"))
            const drawer = navigator.currentItem.drawer
            tryCompare(drawer, "opened", true)
            const content = findChild(drawer.contentItem, "appDrawer")
            mouseClick(findChild(content, "drawerEntry_signOut"))
            tryCompare(content.signOutDialog, "opened", true)

            // The scrims fade in: look until the pixel settles on the expected colour or time is up.
            let shown = []
            const settled = function() {
                const shot = grabImage(window)
                shown = [shot.red(x, y), shot.green(x, y), shot.blue(x, y)]
                return shown.every(function(c, i) { return Math.abs(c - expected[i]) <= 8 })
            }
            for (let waited = 0; !settled() && waited < 3000; waited += 50)
                wait(50)
            for (let i = 0; i < 3; ++i)
                fuzzyCompare(shown[i], expected[i], 8, "scrim pixel " + JSON.stringify(shown))
            shoot("dialog-over-drawer-" + data.tag)

            content.signOutDialog.close()
            drawer.close()
            tryCompare(drawer, "visible", false)
        }

        // The screen in an image, also kept in the artefact folder for a person to look at.
        function shoot(label) {
            const image = grabImage(appRoot)
            image.save(ShellProbe.artefactDir + "/" + label + ".png")
            return image
        }

        // The margins left and right, below the app bar and above the bottom navigation, are
        // blank on every screen shot here: they show the page's background.
        function verifyBackground(image, label) {
            const background = window.colors["background"]
            for (const x of [20, 780]) {
                for (let y = 100; y <= 600; y += 100) {
                    const shown = image.pixel(x, y)
                    verify(Qt.colorEqual(shown, background),
                           label + " shows " + shown + " at " + x + "," + y + " instead of " + background)
                }
            }
        }

        // How many pixels of the item show the colour.
        function pixelsOf(image, item, colour) {
            const box = item.mapToItem(appRoot, 0, 0, item.width, item.height)
            let count = 0
            for (let y = Math.floor(box.y); y < box.y + box.height; ++y)
                for (let x = Math.floor(box.x); x < box.x + box.width; ++x)
                    if (Qt.colorEqual(image.pixel(x, y), colour))
                        ++count
            return count
        }

        // Offscreen, Material draws no app bar or bar backgrounds (screenshots.sh renders those
        // under Xvfb); the page backgrounds and the icons' colours it does draw.
        function test_screensShowTheThemeColours() {
            for (const dark of [false, true]) {
                const theme = dark ? "dark" : "light"
                window.dark = dark
                openConnect()
                type("keyIdField", "AKIA")
                mouseClick(item("connectButton"))
                waitForRendering(navigator)
                verifyBackground(shoot("connect-" + theme), "connect-" + theme)

                ShellProbe.setActiveProfile("true")
                goTo("/")
                const root = shoot("root-" + theme)
                verifyBackground(root, "root-" + theme)
                // The selected item of the bottom navigation, and only that one, in the primary colour.
                const primary = window.colors["primary"]
                verify(pixelsOf(root, findChild(screen(), "bottomNavItem_Files"), primary) > 0,
                       "Files, selected, shows no " + primary + " in " + theme)
                compare(pixelsOf(root, findChild(screen(), "bottomNavItem_Recent"), primary), 0,
                        "Recent, not selected, shows " + primary + " in " + theme)

                goTo("/about")
                verifyBackground(shoot("about-" + theme), "about-" + theme)
            }
        }
    }
}
