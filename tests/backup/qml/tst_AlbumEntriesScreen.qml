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
    }
}
