import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.BackupProbe
import "qrc:/qml/backup"

// The album screen over the real browser state and the Linux gallery posing as Android: the
// album opened on first show, the album list in the end drawer, and a row's tap.
Item {
    id: window
    width: 720
    height: 900

    Component {
        id: albumScreen
        AlbumEntriesScreen { anchors.fill: parent }
    }

    TestCase {
        name: "AlbumEntriesScreen"
        when: windowShown

        function item(root, name) {
            const found = findChild(root, name)
            verify(found, "no item " + name)
            return found
        }

        function openScreen() {
            const screen = createTemporaryObject(albumScreen, window)
            verify(screen)
            tryVerify(function() { return BackupProbe.driveEntryNames().length > 0 })
            return screen
        }

        function rowLabels(drawer) {
            const labels = []
            for (let i = 0; ; ++i) {
                const row = findChild(drawer, "albumRow_" + i)
                if (!row)
                    return labels
                labels.push([item(row, "albumLabel").text, item(row, "albumKindIcon").visible
                             ? item(row, "albumKindIcon").codePoint : 0])
            }
        }

        function init() {
            BackupProbe.clearPictures()
            BackupProbe.addPicture("Camera/a.jpg", "red")
            BackupProbe.addPicture("Camera/trip/b.jpg", "green")
            BackupProbe.addPicture("Screenshots/s.png", "blue")
            BackupProbe.addPicture("Movies/m.png", "black")
            BackupProbe.useFreshProfile()
        }

        function test_withoutAnAlbumTheScreenShowsAll() {
            const screen = openScreen()
            compare(BackupProbe.driveTitle(), "All")
            tryVerify(function() { return BackupProbe.driveEntryNames().join() === "a.jpg,b.jpg,m.png,s.png" })
            tryVerify(function() { return BackupProbe.backupAlbumsLoaded() })
            verify(item(screen, "scrollControllerAlbum").visible)
        }

        function test_theDrawerListsTheAlbumsAndATapShowsOne() {
            const screen = openScreen()
            screen.albumDrawer.open()
            tryCompare(screen.albumDrawer, "opened", true)
            const drawer = item(screen.albumDrawer.contentItem, "albumListDrawer")
            compare(item(drawer, "albumsHeading").text, "Albums")
            tryCompare(screen.albumState.albums, "length", 4)
            // The gallery's order: the whole gallery first, then the folders by name.
            compare(rowLabels(drawer), [["All (4)", 0xE3F4], ["Camera (2)", 0xE3F4], ["Movies (1)", 0xE04B],
                                        ["Screenshots (1)", 0xE3F4]])

            mouseClick(item(drawer, "albumRow_1"))
            tryCompare(screen.albumDrawer, "opened", false)
            compare(BackupProbe.currentAlbum(), "Camera/")
            compare(BackupProbe.routerLocation(), "/albumEntries")

            // The pushed screen shows that album.
            verify(createTemporaryObject(albumScreen, window))
            tryVerify(function() { return BackupProbe.driveTitle() === "Camera" })
            tryVerify(function() { return BackupProbe.driveEntryNames().join() === "a.jpg,b.jpg" })
        }

        // Pulled down past its top, the album's list draws the indicator coming down with the pull,
        // its arc full once letting go reloads; let go, the album is listed again.
        function test_pullingTheListDownDrawsTheRefreshIndicator() {
            const screen = openScreen()
            tryVerify(function() { return BackupProbe.driveEntryNames().length === 4 })
            const list = item(screen, "entryListView")
            tryVerify(function() { return list.visible && list.count === 4 })
            const indicator = item(list, "pullRefreshIndicator")
            verify(!indicator.visible, "nothing drawn before a pull")
            const listings = BackupProbe.albumListings
            const x = list.width / 2
            mousePress(list, x, 20)
            let y = 20
            const pullTo = function(target) {
                while (y < target) {
                    y += 10
                    mouseMove(list, x, y)
                    wait(10)
                }
            }
            pullTo(70)
            tryVerify(function() { return indicator.visible && indicator.progress > 0 && indicator.progress < 1 })
            const partway = indicator.mapToItem(list, 0, 0).y
            pullTo(300)
            tryCompare(indicator, "progress", 1)
            verify(indicator.visible)
            verify(indicator.mapToItem(list, 0, 0).y > partway, "the indicator came down with the pull")
            verify(indicator.mapToItem(list, 0, 0).y >= 0, "drawn inside the list")
            mouseRelease(list, x, y)
            tryVerify(function() { return BackupProbe.albumListings > listings })
            tryVerify(function() { return BackupProbe.driveEntryNames().length === 4 })
        }
    }
}
