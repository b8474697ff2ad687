import QtQuick
import QtQuick.Controls
import Tessary.Backup
import "qrc:/qml/browser/appbar"
import "qrc:/qml/browser/listing"

// The device album's entries: the browser's app bar, the album's listing (pulled down, it
// reloads), the album list as the end drawer; the app's page supplies the drawer and the bottom
// navigation.
Page {
    id: screen
    property var route
    property var arguments
    // Set by the app's page: opens the app drawer.
    property var openDrawer: null
    readonly property bool appFrame: true
    readonly property bool appDrawer: true
    readonly property AlbumEntriesState albumState: backupScreens.albumEntriesState(screen)
    readonly property alias albumDrawer: albumDrawer
    readonly property alias appBar: mainAppBar

    readonly property var appServices: typeof services !== "undefined" ? services : null

    Component.onCompleted: albumState.open()

    header: MainAppBar {
        id: mainAppBar
        services: screen.appServices
        openDrawer: screen.openDrawer
        onEndDrawerRequested: albumDrawer.open()
    }

    AlbumEntriesSection {
        objectName: "scrollControllerAlbum"
        anchors.fill: parent
        services: screen.appServices
    }

    Drawer {
        id: albumDrawer
        objectName: "albumDrawer"
        edge: Qt.RightEdge
        width: Math.min(320, screen.width * 0.8)
        height: screen.height

        AlbumListDrawer {
            anchors.fill: parent
            albums: albumState.albums
            onChosen: id => {
                albumDrawer.close()
                albumState.chooseAlbum(id)
            }
        }
    }
}
