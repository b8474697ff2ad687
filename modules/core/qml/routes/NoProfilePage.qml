import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessary.Core

// Shown for a page that needs a storage profile when none is connected (pages that open without
// one, such as settings and search).
Page {
    property var route
    property var arguments

    header: RouteHeader { title: route.title }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 420)
        spacing: 16
        Label {
            objectName: "noProfileTitle"
            text: "No storage connected"
            font.pixelSize: 22
            font.bold: true
            Layout.alignment: Qt.AlignHCenter
        }
        Label {
            text: "Connect an S3 bucket to use this page."
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
            Layout.fillWidth: true
        }
        Button {
            objectName: "connectButton"
            text: "Connect"
            highlighted: true
            Layout.alignment: Qt.AlignHCenter
            onClicked: Core.router.go("/loginS3")
        }
    }
}
