import QtQuick
import QtQuick.Controls
import QtTest
import Tessary.Feedback
import Tessary.Core
import Tessary.BackupProbe
import "qrc:/qml/backup"

// The album selection page, its album cards and the album preview over the real backup service
// posing as Android: a temporary Pictures tree with the albums Camera (two pictures), Screenshots
// and a folder named Recents, besides the gallery's album of every asset ("isAll", "Recents").
Item {
    id: window
    width: 900
    height: 900

    Component {
        id: selectionScreen
        BackupAlbumSelectionScreen { anchors.fill: parent }
    }
    Component {
        id: previewScreen
        BackupAlbumPreviewScreen { anchors.fill: parent }
    }

    SignalSpy {
        id: toastBoxes
        target: Feedback
        signalName: "toastBoxRequested"
    }
    SignalSpy {
        id: snacks
        target: Feedback
        signalName: "snackRequested"
    }

    TestCase {
        id: test
        name: "BackupAlbumSelection"
        when: windowShown

        function item(root, name) {
            const found = findChild(root, name)
            verify(found, "no item " + name)
            return found
        }

        // The page once its first refresh has settled (the albums and then the candidates loaded):
        // the cards are not built again under the test's hands.
        function openPage(albums) {
            const loads = BackupProbe.candidateLoads
            const page = createTemporaryObject(selectionScreen, window)
            verify(page)
            tryVerify(function() { return BackupProbe.candidateLoads > loads }, 10000)
            const row = item(page, "albumCards")
            tryCompare(row, "count", albums === undefined ? 4 : albums)
            // The row gets its size, and so its cards, when the page's layout runs.
            tryVerify(function() { return row.height === 265 && row.contentItem.children.length >= row.count })
            return page
        }

        function card(page, albumId) {
            return item(page, "albumCard_" + albumId)
        }

        // Held past the long-press time both on the clock and in the events' time stamps; released
        // over the window, as the card under the finger may be built anew once it reacted.
        function longPress(target) {
            const held = Qt.styleHints.mousePressAndHoldInterval + 300
            const point = target.mapToItem(window, target.width / 2, target.height / 2)
            mousePress(target)
            mouseRelease(window, point.x, point.y, Qt.LeftButton, Qt.NoModifier, held)
        }

        function selectedIds() {
            return BackupProbe.storedSelection().map(function(album) { return album.id })
        }

        function excludedIds(page) {
            return page.state.excludedAlbums.map(function(album) { return album.id })
        }

        function init() {
            BackupProbe.dismissWarning()
            BackupProbe.clearPictures()
            BackupProbe.addPicture("Camera/a.jpg", "red")
            BackupProbe.addPicture("Camera/b.jpg", "green")
            BackupProbe.addPicture("Screenshots/s.png", "blue")
            BackupProbe.addPicture("Recents/r.jpg", "orange")
            BackupProbe.useFreshProfile()
            toastBoxes.clear()
            snacks.clear()
        }

        // Each way of emptying the selection or excluding every asset is refused with its toast
        // and changes nothing; the same gestures on another album go through.
        function test_guards_data() {
            const onlyAlbum = "Cannot remove the only album"
            const allAssets = "Cannot exclude albums containing all assets"
            return [
                {tag: "chip of the only album", selected: ["Camera/"], gesture: "chip", album: "Camera/", toast: onlyAlbum},
                {tag: "chip's delete icon of the only album", selected: ["Camera/"], gesture: "chipDelete",
                 album: "Camera/", toast: onlyAlbum},
                {tag: "tap on the only album", selected: ["Camera/"], gesture: "tap", album: "Camera/", toast: onlyAlbum},
                {tag: "excluding the only album", selected: ["Camera/"], gesture: "longPress", album: "Camera/",
                 toast: onlyAlbum},
                {tag: "excluding isAll", selected: ["Camera/"], gesture: "longPress", album: "isAll", toast: allAssets},
                {tag: "excluding an album named Recents", selected: ["Camera/"], gesture: "longPress",
                 album: "Recents/", toast: allAssets},
                {tag: "chip of one of two albums", selected: ["Camera/", "Screenshots/"], gesture: "chip",
                 album: "Camera/", toast: "", after: ["Screenshots/"], excluded: []},
                {tag: "tap on one of two albums", selected: ["Camera/", "Screenshots/"], gesture: "tap",
                 album: "Screenshots/", toast: "", after: ["Camera/"], excluded: []},
                {tag: "excluding one of two albums", selected: ["Camera/", "Screenshots/"], gesture: "longPress",
                 album: "Camera/", toast: "", after: ["Screenshots/"], excluded: ["Camera/"]},
            ]
        }
        function test_guards(data) {
            BackupProbe.select(data.selected)
            const page = openPage()
            compare(page.state.text("backup_err_only_album"), "Cannot remove the only album")
            if (data.gesture === "chip")
                mouseClick(item(page, "selectedChip_" + data.album))
            else if (data.gesture === "chipDelete")
                mouseClick(item(item(page, "selectedChip_" + data.album), "chipDelete"))
            else if (data.gesture === "tap")
                mouseClick(item(card(page, data.album), "albumPicture"))
            else
                longPress(item(card(page, data.album), "albumPicture"))
            if (data.toast !== "") {
                tryCompare(toastBoxes, "count", 1)
                compare(toastBoxes.signalArguments[0][0], data.toast)
                wait(100)
                compare(selectedIds(), data.selected)
                compare(excludedIds(page), [])
                verify(!item(page, "backupAllMediaDialog").opened)
            } else {
                tryVerify(function() { return JSON.stringify(selectedIds()) === JSON.stringify(data.after) })
                tryVerify(function() { return JSON.stringify(excludedIds(page)) === JSON.stringify(data.excluded) })
                compare(toastBoxes.count, 0)
            }
        }

        function test_excludedChipAndLongPressTakeTheAlbumOffTheExclusions_data() {
            return [{tag: "chip", gesture: "chip"}, {tag: "long press", gesture: "longPress"}]
        }
        function test_excludedChipAndLongPressTakeTheAlbumOffTheExclusions(data) {
            BackupProbe.select(["Camera/"], ["Screenshots/"])
            const page = openPage()
            compare(excludedIds(page), ["Screenshots/"])
            if (data.gesture === "chip")
                mouseClick(item(page, "excludedChip_Screenshots/"))
            else
                longPress(item(card(page, "Screenshots/"), "albumPicture"))
            tryCompare(page.state, "excludedAlbums", [])
            compare(selectedIds(), ["Camera/"])
            compare(toastBoxes.count, 0)
        }

        // "Only new" stores when the album was chosen, "All" stores no date, "Cancel" nothing.
        function test_tapAsksHowMuchOfTheAlbum_data() {
            return [
                {tag: "Only new", button: "howMuchOnlyNew", stored: true, dated: true},
                {tag: "All", button: "howMuchAll", stored: true, dated: false},
                {tag: "Cancel", button: "howMuchCancel", stored: false},
            ]
        }
        function test_tapAsksHowMuchOfTheAlbum(data) {
            const page = openPage()
            const before = new Date()
            mouseClick(item(card(page, "Camera/"), "albumPicture"))
            const dialog = item(page, "backupAllMediaDialog")
            tryCompare(dialog, "opened", true)
            compare(dialog.title, "Backup all media? 📷")
            mouseClick(item(dialog.footer, data.button))
            tryCompare(dialog, "visible", false)
            if (!data.stored) {
                wait(100)
                compare(BackupProbe.storedAlbumsJson(), "")
                return
            }
            tryVerify(function() { return BackupProbe.storedAlbumsJson() !== "" })
            const stored = JSON.parse(BackupProbe.storedAlbumsJson())
            compare(stored.length, 1)
            compare(stored[0].id, "Camera/")
            if (data.dated) {
                verify(/Z$/.test(stored[0].backupStartDate), stored[0].backupStartDate)
                const start = new Date(stored[0].backupStartDate)
                verify(start.getTime() >= before.getTime() - 1000 && start.getTime() <= new Date().getTime() + 1000)
            } else {
                compare(stored[0].backupStartDate, null)
            }
            tryVerify(function() { return card(page, "Camera/").album.selected })
        }

        // A search keeps the matches, ignoring case; one that matches nothing empties the row, and
        // clearing it shows nothing again until the albums are loaded again.
        function test_searchNarrowsTheRowUntilTheNextLoad() {
            const page = openPage()
            const row = item(page, "albumCards")
            const search = item(page, "albumSearch")
            search.text = "CAM"
            tryCompare(row, "count", 1)
            verify(findChild(page, "albumCard_Camera/"))
            search.text = "zzz"
            tryCompare(row, "count", 0)
            verify(!row.visible)
            search.text = ""
            wait(100)
            compare(row.count, 0)
            compare(item(page, "deviceAlbums").text, page.state.text("backup_album_selection_page_albums_device", 0))
            BackupProbe.loadInfo()
            tryCompare(row, "count", 4)
            verify(row.visible)
        }

        function test_cardsShowTheAlbumsState() {
            BackupProbe.select(["Camera/"], ["Screenshots/"])
            const page = openPage()
            const camera = card(page, "Camera/")
            const screenshots = card(page, "Screenshots/")
            const all = card(page, "isAll")
            tryCompare(item(camera, "albumCount"), "text", "2")
            tryCompare(item(all, "albumCount"), "text", "4 (All)")
            compare(item(camera, "albumName").text, "Camera")
            compare(item(all, "albumName").text, "Recents")

            verify(!item(camera, "albumTint").visible)
            compare(item(camera, "albumStateChip").text, "INCLUDED")
            verify(item(screenshots, "albumTint").visible)
            compare(item(screenshots, "albumTint").color, Qt.color("red"))
            compare(item(screenshots, "albumStateChip").text, "EXCLUDED")
            verify(item(all, "albumTint").visible)
            compare(item(all, "albumTint").color, Qt.color("black"))
            compare(item(all, "albumTint").opacity, 0.5)
            verify(!item(all, "albumStateChip").visible)

            // The album's first asset, drawn by the gallery's image provider.
            const picture = item(camera, "albumPicture")
            tryCompare(picture, "status", Image.Ready)
            verify(String(picture.source).indexOf("image://gallery/Camera%2F") === 0, picture.source)

            compare(item(page, "totalSelected").text, "2")
            compare(item(page, "remainingSelected").text, "2")
            compare(item(page, "deviceAlbums").text, page.state.text("backup_album_selection_page_albums_device", 4))
        }

        function test_anAlbumWithoutAPictureShowsTheLogo() {
            BackupProbe.clearPictures()
            BackupProbe.addFile("Clips/v.mp4")
            BackupProbe.addPicture("Camera/a.jpg")
            const page = openPage(3)
            const picture = item(card(page, "Clips/"), "albumPicture")
            tryVerify(function() { return String(picture.source).endsWith("assets/tessary-logo-no-outline.png") })
            tryCompare(picture, "status", Image.Ready)
        }

        function test_infoButtonExplainsTheSelection() {
            const page = openPage()
            mouseClick(item(page, "albumsInfoButton"))
            const dialog = item(page, "selectionInfoDialog")
            tryCompare(dialog, "opened", true)
            compare(dialog.title, page.state.text("backup_album_selection_page_selection_info"))
            dialog.close()
        }

        function test_firstShowLoadsTheAlbums() {
            const listings = BackupProbe.albumListings
            openPage()
            compare(BackupProbe.albumListings, listings + 1)
        }

        function test_previewButtonOpensTheAlbumsPreview() {
            const page = openPage()
            mouseClick(item(card(page, "Camera/"), "albumPreviewButton"))
            tryCompare(Core.router, "location", "/backupAlbumPreview")
            const pages = Core.router.pages
            compare(pages[pages.length - 1].arguments.album, "Camera/")
            Core.router.pop()
        }

        function test_previewShowsEveryAssetOfTheAlbum() {
            const preview = createTemporaryObject(previewScreen, window, {arguments: {album: "Camera/"}})
            tryCompare(preview.state, "name", "Camera")
            compare(item(preview, "routeTitle").text, "Camera")
            compare(item(preview, "routeSubtitle").text, "ID Camera/")
            const grid = item(preview, "albumAssets")
            tryCompare(grid, "count", 2)
            compare(grid.cellWidth, grid.width / 5)
            compare(grid.cellHeight, grid.cellWidth)
            tryVerify(function() {
                const images = gridImages(grid)
                return images.length === 2 && images.every(function(image) { return image.status === Image.Ready })
            })
            // Each cell asks the gallery for its JPEG thumbnail at quality 50.
            gridImages(grid).forEach(function(image) {
                verify(/^image:\/\/gallery\/Camera%2F[^?]+\?quality=50$/.test(String(image.source)), image.source)
            })
        }

        function test_previewOfAnAlbumGoneFromTheDevice() {
            const preview = createTemporaryObject(previewScreen, window, {arguments: {album: "Gone/"}})
            tryCompare(snacks, "count", 1)
            verify(snacks.signalArguments[0][0].indexOf("Gone/") >= 0)
            compare(item(preview, "albumAssets").count, 0)
        }

        // The thumbnails of the grid's cells.
        function gridImages(grid) {
            const images = []
            const cells = grid.contentItem.children
            for (let i = 0; i < cells.length; ++i) {
                const image = findChild(cells[i], "albumAsset")
                if (image)
                    images.push(image)
            }
            return images
        }

        function test_screenshot() {
            const page = openPage()
            const loads = BackupProbe.candidateLoads
            page.state.addSelectedAlbum("isAll", false)
            tryVerify(function() { return BackupProbe.candidateLoads > loads })
            page.state.addSelectedAlbum("Camera/", true)
            tryVerify(function() { return BackupProbe.candidateLoads > loads + 1 })
            page.state.excludeAlbum("Screenshots/")
            tryVerify(function() { return BackupProbe.candidateLoads > loads + 2 })
            tryCompare(item(card(page, "Camera/"), "albumPicture"), "status", Image.Ready)
            waitForRendering(page)
            grabImage(page).save(BackupProbe.artefactDir + "/album-selection.png")
            page.destroy()
            const preview = createTemporaryObject(previewScreen, window, {arguments: {album: "isAll"}})
            const grid = item(preview, "albumAssets")
            tryVerify(function() {
                const images = gridImages(grid)
                return images.length === 4 && images.every(function(image) { return image.status === Image.Ready })
            })
            waitForRendering(preview)
            grabImage(preview).save(BackupProbe.artefactDir + "/album-preview.png")
        }
    }
}
