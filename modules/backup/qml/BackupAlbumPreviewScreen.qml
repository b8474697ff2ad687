import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tessary.Backup
import "qrc:/qml/core/routes"

// The album preview of "/backupAlbumPreview" (the album's id is the route's extra): every asset of
// the album as a grid of thumbnails, five to a row. Each thumbnail comes from the gallery's image
// provider on its own threads, 200 by 200 at JPEG quality 50; its cell stays an empty box until
// it arrives.
Page {
    id: screen
    property var route
    property var arguments
    readonly property BackupAlbumPreviewState state: previewState
    readonly property BackupAlbumPreviewState previewState: backupScreens.albumPreviewState(screen)

    Binding {
        target: screen.previewState
        property: "albumId"
        value: screen.arguments ? screen.arguments.album : ""
    }

    Component.onCompleted: previewState.open()

    header: RouteHeader {
        title: previewState.name
        subtitle: "ID " + previewState.albumId
    }

    GridView {
        id: grid
        objectName: "albumAssets"
        anchors.fill: parent
        clip: true
        readonly property int columns: 5
        readonly property int spacing: 2
        cellWidth: width / columns
        cellHeight: cellWidth
        model: previewState.assetIds
        delegate: Item {
            required property string modelData
            width: grid.cellWidth
            height: grid.cellHeight

            Image {
                objectName: "albumAsset"
                anchors.fill: parent
                anchors.rightMargin: grid.spacing
                anchors.bottomMargin: grid.spacing
                source: "image://gallery/" + encodeURIComponent(parent.modelData) + "?quality=50"
                sourceSize: Qt.size(200, 200)
                asynchronous: true
                fillMode: Image.PreserveAspectCrop
                clip: true
            }
        }
        ScrollBar.vertical: ScrollBar {}
    }
}
