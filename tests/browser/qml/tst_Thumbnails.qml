import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtTest
import Tessary.ListingProbe
import "qrc:/qml/browser/listing"
import "qrc:/qml/browser/preview"

// Pictures of the entries through the decrypting preview cache: grid tiles (the file-type icon
// until the picture shows, the default picture when it cannot be had, the still path for
// videos) and the image preview, both served by one download.
Item {
    id: root
    width: 800
    height: 600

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
        name: "Thumbnails"
        when: windowShown

        property var section: null

        function init() {
            ListingProbe.reset()
            section = createTemporaryObject(sectionComponent, root)
        }

        function tileOf(id) {
            const view = findChild(section, "entriesLoader").item
            for (let i = 0; i < view.contentItem.children.length; ++i) {
                const item = view.contentItem.children[i]
                if (item.id === id)
                    return item
            }
            return null
        }
        function visibleChild(parent, name) {
            const child = findChild(parent, name)
            return child !== null && child.visible
        }

        function test_imagesShowTheirPictureAndVideosAStill() {
            ListingProbe.appendPage([{key: "sunset.png", type: "image", size: 100}, {key: "talk.mp4", type: "video", size: 100}])
            const picture = tileOf("sunset.png")

            tryVerify(() => visibleChild(picture, "thumbnailPicture"), 10000)
            compare(findChild(picture, "thumbnailPicture").status, Image.Ready)
            verify(!visibleChild(picture, "thumbnailDefault"))
            verify(!findChild(picture, "thumbnailPlaceholder").active)
            const video = tileOf("talk.mp4")
            verify(findChild(video, "entryPicture").active)
        }

        function test_aPictureThatCannotBeHadShowsTheDefaultPicture() {
            ListingProbe.setPictures(false)
            ListingProbe.appendPage([{key: "broken.png", type: "image", size: 100}])
            const tile = tileOf("broken.png")
            tryVerify(() => visibleChild(tile, "thumbnailDefault"), 10000)
            compare(findChild(tile, "thumbnailDefault").status, Image.Ready)
            verify(!visibleChild(tile, "thumbnailPicture"))
        }

        function test_theTileAndThePreviewShareOneDownload() {
            const requests = ListingProbe.pictureRequests()
            ListingProbe.appendPage([{key: "shared.jpg", type: "image", size: 100}])
            const preview = createTemporaryObject(previewComponent, root, {entry: {id: "shared.jpg", type: "image"}})
            compare(preview.color, Material.background)
            tryVerify(() => visibleChild(preview, "thumbnailPicture"), 10000)
            tryVerify(() => visibleChild(tileOf("shared.jpg"), "thumbnailPicture"), 10000)
            compare(ListingProbe.pictureRequests(), requests + 1)
            // No placeholder in the preview, and the picture no larger than it is.
            verify(!findChild(preview, "thumbnailPlaceholder").active)
            const shown = findChild(preview, "thumbnailPicture")
            compare(shown.width, 320)
            compare(shown.height, 240)
        }
    }
}
