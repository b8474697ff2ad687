import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Tessary.ListingProbe
import "qrc:/qml/browser/listing"
import "qrc:/qml/browser/preview"

// The listing's views in the states a person should look at, saved as PNGs in the build tree
// (tests/browser/screenshots.sh takes them under Xvfb, where Material backgrounds render fully).
Pane {
    id: root
    width: 900
    height: 560
    padding: 0
    Material.theme: Material.Light

    Component {
        id: sectionComponent
        EntriesSection {
            anchors.fill: parent
            services: ListingProbe.services
        }
    }

    Component {
        id: previewComponent
        ImagePreview {
            anchors.fill: parent
        }
    }

    TestCase {
        name: "ListingScreenshots"
        when: windowShown

        function files() {
            return [{key: "docs/", type: "folder"}, {key: "Report.pdf", type: "pdf", size: 2048},
                    {key: "holiday.png", type: "image", size: 1536000}, {key: "talk.mp4", type: "video", size: 73400320},
                    {key: "notes.txt", type: "text", size: 512}, {key: "budget.xlsx", type: "spreadsheet", size: 30720},
                    {key: "slides.pptx", type: "powerPoint", size: 4096}, {key: "song.mp3", type: "audio", size: 5242880},
                    {key: "backup.zip", type: "archive", size: 104857600}, {key: "letter.docx", type: "word", size: 8192},
                    {key: "data.bin", type: "file", size: 100}]
        }

        function shoot(label, scene, settle) {
            ListingProbe.reset()
            // Offline files are a phone's: the badge shows there.
            ListingProbe.poseAs("android")
            const section = createTemporaryObject(sectionComponent, root)
            scene(section)
            wait(settle || 300)
            const image = grabImage(root)
            image.save(ListingProbe.artefactDir + "/" + label + ".png")
        }

        function test_screenshots() {
            shoot("listing-list-selected-offline", function (section) {
                ListingProbe.setGrid(false)
                ListingProbe.keepOffline(["holiday.png"])
                ListingProbe.appendPage(files())
                ListingProbe.select("Report.pdf")
            })
            shoot("listing-grid-selected-offline", function (section) {
                ListingProbe.keepOffline(["holiday.png"])
                ListingProbe.appendPage(files())
                ListingProbe.select("Report.pdf")
            })
            shoot("listing-grid-thumbnails", function (section) {
                ListingProbe.poseAs("linux")
                ListingProbe.appendPage([{key: "beach.jpg", type: "image", size: 204800},
                                         {key: "forest.png", type: "image", size: 512000},
                                         {key: "harbour.jpg", type: "image", size: 307200},
                                         {key: "meadow.png", type: "image", size: 102400},
                                         {key: "talk.mp4", type: "video", size: 73400320},
                                         {key: "Report.pdf", type: "pdf", size: 2048},
                                         {key: "missing.png", type: "image", size: 100}])
            }, 2500)
            shoot("image-preview", function (section) {
                ListingProbe.appendPage([{key: "beach.jpg", type: "image", size: 204800}])
                createTemporaryObject(previewComponent, root, {entry: {id: "beach.jpg", type: "image"}})
            }, 2500)
            shoot("listing-empty-root", function (section) { ListingProbe.appendPage([]) })
            shoot("listing-empty-offline-folder", function (section) {
                ListingProbe.show("offlineFolder")
                ListingProbe.appendPage([])
            })
            shoot("listing-error", function (section) {
                ListingProbe.loadFirstPage()
                tryCompare(section.listing, "body", "error", 10000)
            })
            shoot("listing-picker-empty", function (section) {
                ListingProbe.show("folder")
                ListingProbe.setPicking(true)
                ListingProbe.appendPage([])
            })
            shoot("listing-search-list", function (section) {
                ListingProbe.setGrid(false)
                ListingProbe.show("search")
                ListingProbe.appendPage([{key: "docs/Report.pdf", type: "pdf", size: 2048},
                                         {key: "reports/prep.txt", type: "text", size: 10}])
            })
        }
    }
}
