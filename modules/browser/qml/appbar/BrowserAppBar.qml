import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessary.Browser
import Tessary.Feedback
import Tessary.Core

// The app bar while nothing is selected: the menu button (screens with the drawer) or the back
// button (folder pages), the location's title and the buttons of its kind.
RowLayout {
    id: bar
    objectName: "browserAppBar"

    property var services
    // Called by the menu button; the menu button shows only with it.
    property var openDrawer: null
    property bool backButton: false

    // The device albums' button for the album list (the screen's end drawer).
    signal endDrawerRequested()

    readonly property alias appBarState: appBarState

    BrowserAppBarState {
        id: appBarState
        services: bar.services
    }

    spacing: 0

    AppBarIcon {
        objectName: "drawerMenuButton"
        visible: !bar.backButton && bar.openDrawer !== null
        glyph: "menu"
        tooltip: Feedback.translate("Menu")
        onClicked: bar.openDrawer()
    }
    AppBarIcon {
        objectName: "backButton"
        visible: bar.backButton
        glyph: "arrow_back"
        tooltip: Feedback.translate("Back")
        onClicked: Core.router.pop()
    }
    Label {
        objectName: "appBarTitle"
        text: appBarState.title
        font.pixelSize: 20
        elide: Label.ElideRight
        Layout.leftMargin: 16
        Layout.fillWidth: true
    }
    Repeater {
        model: appBarState.actions

        AppBarIcon {
            required property string modelData
            readonly property var kinds: ({
                info: {glyph: "info_outline", tooltip: "About"},
                backup: {glyph: "backup", tooltip: "Backup"},
                albums: {glyph: "photo_library", tooltip: "Albums"},
                add: {glyph: "add", tooltip: "Add"},
                search: {glyph: "search", tooltip: "Search"}
            })
            objectName: "appBarAction_" + modelData
            glyph: kinds[modelData].glyph
            tooltip: Feedback.translate(kinds[modelData].tooltip)
            onClicked: {
                if (modelData === "info")
                    appBarState.openAbout()
                else if (modelData === "backup")
                    appBarState.openBackupPage()
                else if (modelData === "albums")
                    bar.endDrawerRequested()
                else if (modelData === "search")
                    appBarState.openSearch()
                else if (modelData === "add")
                    appBarState.openAddContent()
            }
        }
    }
}
