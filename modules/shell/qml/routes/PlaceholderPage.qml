import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import ".."
import "qrc:/qml/core/routes"

// Stands in for a screen that a later part of the app provides: the route's name, and the
// bottom navigation on the browser's routes.
Page {
    property var route
    property var arguments

    readonly property string routeLabel: route.name !== "" ? route.name : route.path
    readonly property bool browserRoute: ["/", "folder", "recent", "trash", "trashFolder", "albumEntries",
                                          "offlineEntries", "offlineFolder"].indexOf(route.name) >= 0

    header: RouteHeader { title: route.title }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 12
        Label {
            objectName: "placeholderName"
            text: routeLabel
            font.pixelSize: 24
            font.bold: true
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: route.location
            opacity: 0.7
            Layout.alignment: Qt.AlignHCenter
        }
    }

    footer: Loader {
        active: browserRoute
        sourceComponent: AppShellBottomNav {}
    }
}
