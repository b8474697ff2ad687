import QtQuick
import QtQuick.Controls

// The root view: the router's root navigator, starting at the router's location ("/").
Item {
    id: root

    StackView {
        id: navigator
        objectName: "rootNavigator"
        anchors.fill: parent
        initialItem: rootPage
    }

    Component {
        id: rootPage
        Page {
            objectName: "routePage"
            property string location: appRoot.router.location
        }
    }
}
