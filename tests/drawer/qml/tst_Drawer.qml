import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Tessary.Core
import Tessary.Feedback
import Tessary.DrawerProbe
import "qrc:/qml/shell"
import "qrc:/qml/shell/drawer"

// The navigation drawer: its entries per platform, the profile header, the storage tile's texts
// and refresh (against the S3 test server and an unreachable one), the sign-out confirmation and
// the menu button of a browser page.
Item {
    id: window
    width: 800
    height: 720

    Component {
        id: drawerComponent
        AppDrawer { width: 304; height: window.height }
    }
    Component {
        id: pageComponent
        AppShellPage { anchors.fill: parent }
    }

    SignalSpy {
        id: snacks
        target: Feedback
        signalName: "snackRequested"
    }

    TestCase {
        id: test
        name: "Drawer"
        when: windowShown

        function makeDrawer() {
            const drawer = createTemporaryObject(drawerComponent, window)
            verify(drawer)
            return drawer
        }

        function item(root, name) {
            const found = findChild(root, name)
            verify(found, "no item " + name)
            return found
        }

        function entryKeys(drawer) {
            return drawer.model.entries.map(function(entry) { return entry.key })
        }

        function lines(drawer) {
            const tile = item(drawer, "storageUsageTile")
            return tile.usage.lines
        }

        function init() {
            DrawerProbe.poseAs("linux")
            DrawerProbe.setProfile({bucket: "photos", host: "s3.example.test"})
            snacks.clear()
        }

        function test_entriesFollowThePlatform_data() {
            const desktop = ["transfers", "sync", "settings", "about", "signOut", "profiles"]
            const mobile = ["transfers", "settings", "backup", "trash", "about", "signOut", "profiles"]
            return [
                {tag: "linux", platform: "linux", keys: desktop},
                {tag: "macos", platform: "macos", keys: desktop},
                {tag: "windows", platform: "windows", keys: desktop},
                {tag: "android", platform: "android", keys: mobile},
                {tag: "ios", platform: "ios", keys: mobile},
            ]
        }
        function test_entriesFollowThePlatform(data) {
            DrawerProbe.poseAs(data.platform)
            const drawer = makeDrawer()
            compare(entryKeys(drawer), data.keys)
            for (const key of data.keys)
                verify(item(drawer, "drawerEntry_" + key).visible, key)
        }

        function test_entryLabels() {
            DrawerProbe.poseAs("android")
            const labels = makeDrawer().model.entries.map(function(entry) { return entry.label })
            compare(labels, ["Transfers", "Settings", "Media backup", "Trash", "About", "Sign out", "Switch profile"])
            DrawerProbe.poseAs("linux")
            compare(makeDrawer().model.entries[1].label, "Sync settings")
        }

        function test_entriesNavigate_data() {
            return [
                {tag: "transfers", key: "transfers", location: "/transfers"},
                {tag: "sync", key: "sync", location: "/sync"},
                {tag: "settings", key: "settings", location: "/settings"},
                {tag: "about", key: "about", location: "/about"},
                {tag: "profiles", key: "profiles", location: "/profiles"},
            ]
        }
        function test_entriesNavigate(data) {
            Core.router.go("/about")
            tryCompare(Core.router, "location", "/about")
            Core.router.go("/")
            tryCompare(Core.router, "location", "/")
            const drawer = makeDrawer()
            const closed = createTemporaryObject(spyComponent, test, {target: drawer, signalName: "done"})
            mouseClick(item(drawer, "drawerEntry_" + data.key))
            tryCompare(Core.router, "location", data.location)
            compare(Core.router.depth, 2, "pushed over the browser")
            compare(closed.count, 1)
        }

        Component {
            id: spyComponent
            SignalSpy {}
        }

        function test_profileHeader_data() {
            return [
                {tag: "S3 profile", fields: {bucket: "photos", host: "s3.example.test"}, first: "photos", second: "s3.example.test"},
                {tag: "managed account", fields: {bucket: "b-123", host: "s3.example.test", managedUserId: "u1",
                                                  managedUserEmail: "ann@example.com"}, first: "b-123", second: "ann@example.com"},
                {tag: "absent host", fields: {bucket: "photos"}, first: "photos", second: ""},
            ]
        }
        function test_profileHeader(data) {
            DrawerProbe.setProfile(data.fields)
            const header = item(makeDrawer(), "drawerProfileHeader")
            verify(header.visible)
            compare(item(header, "headerFirstLine").text, data.first)
            compare(item(header, "headerSecondLine").text, data.second)
        }

        function test_withoutProfileHeaderAndTileAreEmpty() {
            DrawerProbe.clearProfile()
            const drawer = makeDrawer()
            for (const name of ["drawerProfileHeader", "storageUsageTile"]) {
                compare(item(drawer, name).visible, false, name)
                compare(item(drawer, name).height, 0, name)
            }
            verify(item(drawer, "drawerEntry_transfers").visible)
        }

        function test_tileTexts_data() {
            return [
                {tag: "never fetched", fields: {}, lines: ["Click to fetch stats"], age: "", bar: false},
                {tag: "with versions", fields: {fetchedSecondsAgo: 10, current: 1536, versioned: 2048},
                 lines: ["3.50 KB used", "1.50 KB of current data", "2 KB of versions"], age: "a few seconds ago", bar: true},
                {tag: "without versions", fields: {fetchedSecondsAgo: 7200, current: 512},
                 lines: ["512 B used"], age: "2 hours ago", bar: true},
            ]
        }
        function test_tileTexts(data) {
            const fields = Object.assign({bucket: "photos", host: "s3.example.test"}, data.fields)
            DrawerProbe.setProfile(fields)
            const drawer = makeDrawer()
            compare(lines(drawer), data.lines)
            for (let i = 0; i < data.lines.length; ++i)
                compare(item(drawer, "storageLine" + i).text, data.lines[i])
            compare(findChild(drawer, "storageLine" + data.lines.length), null)
            const age = item(drawer, "storageAge")
            compare(age.visible, data.age !== "")
            compare(age.text, data.age)
            compare(item(drawer, "storageBar").visible, data.bar)
            verify(item(drawer, "storageRefresh").visible)
            verify(!item(drawer, "storageSpinner").visible)
        }

        function test_refreshFetchesFromTheS3Server() {
            DrawerProbe.setProfile({bucket: DrawerProbe.filledBucket(), s3: true})
            const drawer = makeDrawer()
            compare(lines(drawer), ["Click to fetch stats"])
            mouseClick(item(drawer, "storageRefresh"))
            verify(item(drawer, "storageSpinner").visible, "spinner while the walk runs")
            verify(!item(drawer, "storageRefresh").visible)
            tryCompare(item(drawer, "storageUsageTile").usage, "loading", false, 10000)
            compare(lines(drawer), ["3.50 KB used", "1.50 KB of current data", "2 KB of versions"])
            compare(item(drawer, "storageAge").text, "a few seconds ago")
            verify(item(drawer, "storageRefresh").visible)
            compare(snacks.count, 0)
        }

        function test_refreshAgainstAnUnreachableServerShowsAMessageAndKeepsTheFigures() {
            DrawerProbe.setProfile({bucket: "photos", s3: true, port: 9, fetchedSecondsAgo: 60, current: 512})
            const drawer = makeDrawer()
            mouseClick(item(drawer, "storageRefresh"))
            snacks.wait(10000)
            verify(snacks.signalArguments[0][0].startsWith("Could not fetch storage stats: "), snacks.signalArguments[0][0])
            tryCompare(item(drawer, "storageUsageTile").usage, "loading", false)
            verify(item(drawer, "storageRefresh").visible)
            compare(lines(drawer), ["512 B used"])
            compare(item(drawer, "storageAge").text, "a minute ago")
        }

        function openSignOut(drawer) {
            mouseClick(item(drawer, "drawerEntry_signOut"))
            const dialog = drawer.signOutDialog
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Sign out")
            compare(findChild(dialog.contentItem, "signOutMessage").text,
                    "This will log you out and safely delete S3 credentials.")
            return dialog
        }

        function test_cancellingSignOutLeavesEverything() {
            const drawer = makeDrawer()
            const closed = createTemporaryObject(spyComponent, test, {target: drawer, signalName: "done"})
            const signOuts = DrawerProbe.signOuts
            const dialog = openSignOut(drawer)
            const cancel = findChild(dialog.footer, "signOutCancel")
            compare(cancel.text, "Cancel")
            mouseClick(cancel)
            tryCompare(dialog, "visible", false)
            compare(DrawerProbe.signOuts, signOuts)
            compare(closed.count, 0)
            compare(DrawerProbe.activeBucket(), "photos")
            verify(item(drawer, "drawerProfileHeader").visible)
        }

        function test_confirmingSignOutStartsItAndClosesTheDrawer() {
            const drawer = makeDrawer()
            const closed = createTemporaryObject(spyComponent, test, {target: drawer, signalName: "done"})
            const signOuts = DrawerProbe.signOuts
            const dialog = openSignOut(drawer)
            const confirm = findChild(dialog.footer, "signOutConfirm")
            compare(confirm.text, "Sign out")
            mouseClick(confirm)
            tryCompare(DrawerProbe, "signOuts", signOuts + 1)
            compare(closed.count, 1)
        }

        function test_browserPagesOpenTheDrawerFromTheirHeader_data() {
            return [
                {tag: "home", name: "/", hasDrawer: true},
                {tag: "recent", name: "recent", hasDrawer: true},
                {tag: "settings", name: "settings", hasDrawer: false},
            ]
        }
        function test_browserPagesOpenTheDrawerFromTheirHeader(data) {
            const page = createTemporaryObject(pageComponent, window, {page: {
                name: data.name, path: "/" + data.name, location: "/" + data.name, title: data.name,
                screen: "qrc:/qml/shell/routes/PlaceholderPage.qml", arguments: {}}})
            tryVerify(function() { return page.screen !== null })
            const button = findChild(page.screen, "drawerMenuButton")
            compare(button !== null, data.hasDrawer)
            if (!data.hasDrawer)
                return
            verify(button.visible)
            mouseClick(button)
            tryCompare(page.drawer, "opened", true)
            const content = findChild(page.drawer.contentItem, "appDrawer")
            verify(content, "the drawer's content is built when it opens")
            mouseClick(findChild(content, "drawerEntry_about"))
            tryCompare(page.drawer, "visible", false)
        }
    }
}
