import QtQuick
import Tessary.Browser
import "qrc:/qml/core/feedback"

// A device asset's thumbnail filling its box, with its backup mark in a corner: a check in light
// green for an uploaded asset, a white mark for one chosen for backup.
Item {
    id: view

    property var services
    property string assetId
    property size thumbnailSize: Qt.size(200, 200)
    // The backup mark; the preview screen shows the asset without it.
    property bool marked: true

    GalleryAssetImage {
        id: image
        objectName: "galleryAssetImage"
        anchors.fill: parent
        services: view.services
        assetId: view.assetId
        thumbnailSize: view.thumbnailSize
        visible: hasAsset
    }

    MaterialIcon {
        objectName: "galleryAssetMark"
        visible: view.marked && image.hasAsset && image.mark !== ""
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 4
        font.pixelSize: 18
        codePoint: image.mark === "uploaded" ? 0xE86C : 0xE2C3
        color: image.mark === "uploaded" ? "#90EE90" : "white"
        opacity: image.mark === "uploaded" ? 0.6 : 0.7
    }
}
