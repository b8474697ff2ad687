import QtQuick
import QtQuick.Controls.Material
import "qrc:/qml/browser/listing"

// The image preview: the entry's picture centred on the theme's background, at most at its own
// size, with no placeholder. The preview screen gives the entry ({id, name, type, ...}); the
// pictures come through the provider tree of the app.
Rectangle {
    id: preview

    property var entry: ({})
    readonly property var appServices: typeof services !== "undefined" ? services : null

    color: Material.background

    ThumbnailView {
        objectName: "imagePreviewPicture"
        anchors.fill: parent
        services: preview.appServices
        entryId: preview.entry && preview.entry.id ? preview.entry.id : ""
        fillBox: false
    }
}
