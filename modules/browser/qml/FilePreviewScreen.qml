import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Browser
import Tessary.Feedback
import Tessary.Shell
import "listing"
import "share"

// The file preview screen of the route "filePreview": the entry of the route's id in the view for
// its kind, under an app bar with the open and menu buttons, paged with the arrow keys or a
// horizontal fling. The text view brings its own frame and does not page.
Page {
    id: screen
    property var route
    property var arguments
    readonly property alias state: previewState
    readonly property alias body: body

    readonly property var appServices: typeof services !== "undefined" ? services : null
    readonly property bool pages: previewState.found && !previewState.textView

    FilePreviewScreenState {
        id: previewState
        services: screen.appServices
        Component.onCompleted: open(screen.arguments ? screen.arguments.id : "",
                                    screen.arguments ? screen.arguments.forceTextPreview === true : false)
        onLeaving: {
            if (body.item && typeof body.item.disposePlayer === "function")
                body.item.disposePlayer()
        }
    }

    // The text view brings its own bar.
    header: ToolBar {
        objectName: "previewAppBar"
        visible: screen.pages
        Material.background: Material.theme === Material.Dark ? Shell.palette(true)["background-alt"] : Material.primary
        Material.foreground: Material.theme === Material.Dark ? Shell.palette(true)["text-main"] : Shell.palette(false)["on-primary"]

        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                visible: Shell.router !== null && Shell.router.depth > 1
                contentItem: ShareIcon { glyph: "arrow_back" }
                onClicked: Shell.router.pop()
            }
            Label {
                objectName: "previewTitle"
                text: Feedback.translate("Preview")
                font.pixelSize: 20
                elide: Label.ElideRight
                Layout.leftMargin: 16
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "openButton"
                visible: previewState.showsOpenButton
                focusPolicy: Qt.NoFocus
                contentItem: ShareIcon { glyph: "open_in_new" }
                onClicked: previewState.openInSystemApp()
            }
            ToolButton {
                objectName: "entryMenuButton"
                focusPolicy: Qt.NoFocus
                contentItem: ShareIcon { glyph: "more_vert" }
                onClicked: previewState.showActions()
            }
        }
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
