import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "qrc:/qml/core/feedback"
import "drawer"

// One page of the router: loads the route's screen with the page and its arguments. The browser
// screens' frame also holds the navigation drawer. A screen with a property "openDrawer" gets the
// function that opens it and draws its own menu button (the browser screens, at the start of
// their app bar); other screens get a menu button at the end of their header. A screen may have
// functions pageActivated() and pageDeactivating(), called as its page becomes the top one and as
// another page goes on top of it.
Item {
    id: host
    property var page

    objectName: "routePage"
    readonly property string location: page ? page.location : ""
    readonly property alias screen: loader.item
    // Screens of other modules ask for the app's frame (drawer and bottom navigation) with a
    // property "appFrame", since they cannot reach the shell's items themselves; a framed screen
    // with "appDrawer" false has the bottom navigation only (the folder pages).
    readonly property bool framedScreen: loader.item !== null && loader.item.appFrame === true
    readonly property bool hasDrawer: page !== undefined && page !== null && loader.item !== null
                                      && loader.item.appDrawer !== false
                                      && (browserRoutes.indexOf(page.name) >= 0 || framedScreen)
    readonly property bool screenOpensDrawer: loader.item !== null && loader.item.openDrawer !== undefined
    readonly property alias drawer: drawer

    readonly property var browserRoutes: ["/", "recent", "trash", "albumEntries", "offlineEntries"]

    StackView.onActivated: {
        if (loader.item && typeof loader.item.pageActivated === "function")
            loader.item.pageActivated()
    }
    StackView.onDeactivating: {
        if (loader.item && typeof loader.item.pageDeactivating === "function")
            loader.item.pageDeactivating()
    }

    Loader {
        id: loader
        anchors.fill: parent
        Component.onCompleted: setSource(host.page.screen, {route: host.page, arguments: host.page.arguments})
        onLoaded: {
            if (host.framedScreen && !item.footer)
                item.footer = bottomNav.createObject(item)
            if (host.screenOpensDrawer)
                item.openDrawer = function() { drawer.open() }
        }
    }

    Component {
        id: bottomNav
        AppShellBottomNav {}
    }

    // Put into the screen's own header, so it sits in the app bar whatever the screen draws there.
    Loader {
        active: host.hasDrawer && !host.screenOpensDrawer && loader.item !== null && !!loader.item.header
        parent: active ? loader.item.header : host
        anchors.right: parent ? parent.right : undefined
        anchors.verticalCenter: parent ? parent.verticalCenter : undefined
        sourceComponent: ToolButton {
            objectName: "drawerMenuButton"
            contentItem: AppShellIcon { glyph: "menu"; color: Material.foreground }
            onClicked: drawer.open()
        }
    }

    Drawer {
        id: drawer
        edge: Qt.LeftEdge
        Overlay.modal: Scrim {}
        width: Math.min(304, host.width * 0.85)
        height: host.height
        // Only the page on top answers a swipe from the edge; pages below keep their drawers shut.
        interactive: host.hasDrawer && host.StackView.status === StackView.Active

        // Rebuilt at each opening, so it shows the profile and platform of that moment.
        Loader {
            anchors.fill: parent
            active: drawer.visible
            sourceComponent: AppDrawer {
                onDone: drawer.close()
            }
        }
    }
}
