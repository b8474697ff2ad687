import QtQuick

// What stands for an entry in its row or tile: the device asset in the albums location, else the
// file-type icon. The decrypting thumbnail of images (and of videos where the platform draws
// them) is not built into this version, so its placeholder, the icon, stands in.
Item {
    id: thumbnail

    property var listing
    property string entryId
    property string type
    property string size: "big"

    readonly property string kind: listing ? listing.thumbnailKind(type, listing.locationKind) : "fileTypeIcon"

    GalleryAssetView {
        objectName: "entryGalleryAsset"
        anchors.fill: parent
        visible: thumbnail.kind === "galleryAsset"
        services: thumbnail.listing ? thumbnail.listing.services : null
        assetId: visible ? thumbnail.entryId : ""
    }

    FileTypeIcon {
        objectName: "entryTypeIcon"
        anchors.centerIn: parent
        visible: thumbnail.kind !== "galleryAsset"
        listing: thumbnail.listing
        type: thumbnail.type
        size: thumbnail.size
    }
}
