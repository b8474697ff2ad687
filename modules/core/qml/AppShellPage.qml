import QtQuick

// One page of the router: loads the route's screen with the page and its arguments.
Item {
    id: host
    property var page

    objectName: "routePage"
    readonly property string location: page ? page.location : ""
    readonly property alias screen: loader.item

    Loader {
        id: loader
        anchors.fill: parent
        Component.onCompleted: setSource(host.page.screen, {route: host.page, arguments: host.page.arguments})
    }
}
