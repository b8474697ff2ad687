import QtQuick

// What stands for an entry in its row or tile: the device asset in the albums location, the
// entry's picture where the listing draws one (with the file-type icon until it shows), else the
// file-type icon.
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

    Loader {
        objectName: "entryPicture"
        anchors.fill: parent
        active: thumbnail.kind === "thumbnail"
        sourceComponent: ThumbnailView {
            services: thumbnail.listing ? thumbnail.listing.services : null
            entryId: thumbnail.entryId
            placeholder: typeIcon
        }
    }

    Component {
        id: typeIcon

        FileTypeIcon {
            objectName: "entryTypeIcon"
            listing: thumbnail.listing
            type: thumbnail.type
            size: thumbnail.size
        }
    }

    FileTypeIcon {
        objectName: "entryTypeIcon"
        anchors.centerIn: parent
        visible: thumbnail.kind === "fileTypeIcon"
        listing: thumbnail.listing
        type: thumbnail.type
        size: thumbnail.size
    }
}
