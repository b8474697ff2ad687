import QtQuick
import QtQuick.Controls
import Tessary.Browser
import "appbar"
import "listing"

// The frame of the browser screens: the app bar and the listing body; the drop target on the home
// and folder screens. The app's page supplies the drawer (through openDrawer) and the bottom
// navigation (appFrame) where the screen has them. All screens share one browser state, so the
// screen opens its own location when it is first shown and again when its page is back on top.
Page {
    id: screen

    property var route
    property var arguments
    // "home", "folder", "trash", "recent", "offline" or "sharedFiles".
    property string kind
    // Set by the app's page on pages that have the drawer.
    property var openDrawer: null

    readonly property bool appFrame: screenState.hasBottomNav
    readonly property bool appDrawer: screenState.hasDrawer
    readonly property alias screenState: screenState
    readonly property alias appBar: mainAppBar
    readonly property alias body: listBody
    readonly property alias dropArea: dropArea

    readonly property var appServices: typeof services !== "undefined" ? services : null

    // The app's page calls these as its page becomes the top one and as another goes on top.
    function pageActivated() { screenState.reopen() }
    function pageDeactivating() { screenState.keepLocation() }

    BrowserScreenState {
        id: screenState
        screen: screen.kind
        services: screen.appServices
    }

    header: MainAppBar {
        id: mainAppBar
        services: screen.appServices
        openDrawer: screenState.hasDrawer ? screen.openDrawer : null
        backButton: !screenState.hasDrawer && screenState.hasBottomNav
    }

    FileListBody {
        id: listBody
        anchors.fill: parent
        services: screen.appServices
    }

    FileDropArea {
        id: dropArea
        objectName: "fileDropArea"
        anchors.fill: parent
        enabled: screenState.hasDropTarget
        visible: enabled
        locationState: screenState.dropHandler
    }

    Component.onCompleted: {
        if (appServices)
            screenState.show(screen.arguments || {})
    }
}
