import QtQuick
import QtQuick.Controls
import Tessary.Browser
import "listing"
import "preview"

// The file preview screen of the route "filePreview": the entry of the route's id in the view for
// its kind, under an app bar with the open and menu buttons, paged with the arrow keys or a
// horizontal fling. The text view brings its own frame and does not page.
Page {
    id: screen
    property var route
    property var arguments
    readonly property FilePreviewScreenState state: previewState
    readonly property FilePreviewScreenState previewState: browserScreens.filePreviewState(screen)
    readonly property alias body: body

    readonly property var appServices: typeof services !== "undefined" ? services : null
    readonly property bool pages: previewState.found && !previewState.textView

    Component.onCompleted: previewState.open(screen.arguments ? screen.arguments.id : "",
                                             screen.arguments ? screen.arguments.forceTextPreview === true : false)

    Connections {
        target: screen.previewState
        function onLeaving() {
            if (body.item && typeof body.item.disposePlayer === "function")
                body.item.disposePlayer()
        }
    }

    // The text view brings its own bar.
    header: PreviewAppBar {
        visible: screen.pages
        screenState: previewState
    }

    // Leaving asks the view first where it has something to lose (the text editor's changes).
    function requestLeave(leave) {
        if (body.item && typeof body.item.requestLeave === "function")
            body.item.requestLeave(leave)
        else
            leave()
    }

    // The view of the entry.
    Loader {
        id: body
        objectName: "previewBody"
        anchors.fill: parent
        active: previewState.found && !previewState.galleryAsset
        source: active ? previewState.viewSource : ""
        onLoaded: {
            item.entry = Qt.binding(() => previewState.entry)
            if ("screenState" in item)
                item.screenState = previewState
        }
    }

    // In the device albums location the entry is the asset itself.
    Loader {
        objectName: "galleryAssetBody"
        anchors.fill: parent
        active: previewState.found && previewState.galleryAsset
        sourceComponent: GalleryAssetView {
            services: screen.appServices
            assetId: previewState.entry.id || ""
            thumbnailSize: Qt.size(1024, 1024)
            marked: false
        }
    }

    // Shortcuts, not key handlers: a focused player control never takes the arrows from paging.
    Shortcut {
        sequence: "Left"
        enabled: screen.pages && screen.visible
        onActivated: previewState.previous()
    }
    Shortcut {
        sequence: "Right"
        enabled: screen.pages && screen.visible
        onActivated: previewState.next()
    }

    DragHandler {
        id: fling
        objectName: "pagingDrag"
        enabled: screen.pages
        target: null
        yAxis.enabled: false
        property real lastVelocity: 0
        onCentroidChanged: if (active) lastVelocity = centroid.velocity.x
        onActiveChanged: {
            if (!active) {
                previewState.dragEnded(lastVelocity)
                lastVelocity = 0
            }
        }
    }
}
