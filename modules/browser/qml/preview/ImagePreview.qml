import QtQuick
import QtQuick.Controls.Material
import "qrc:/qml/browser/listing"

// The image preview: the entry's picture centred on the theme's background, at most at its own
// size, with no placeholder.
Rectangle {
    id: preview

    property var services
    property string entryId

    color: Material.background

    ThumbnailView {
        objectName: "imagePreviewPicture"
        anchors.fill: parent
        services: preview.services
        entryId: preview.entryId
        fillBox: false
    }
}
