import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessary.Core

// The router's own error page: a location that matches no route, or a route opened without what
// it needs.
Page {
    property var route
    property var arguments

    header: RouteHeader { title: route.title }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 480)
        spacing: 16
        Label {
            objectName: "routeError"
            text: route.errorText
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        Button {
            text: "Go home"
            Layout.alignment: Qt.AlignHCenter
            onClicked: Core.router.go("/")
        }
    }
}
