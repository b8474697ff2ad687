import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "../routes"

// The Changelog page.
Page {
    property var route
    property var arguments

    header: RouteHeader { title: "Changelog" }

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 16
            AboutHeader { Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 24 }
            Label {
                objectName: "changelogText"
                text: "1.4.0"
                horizontalAlignment: Text.AlignHCenter
                Layout.maximumWidth: 620
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignHCenter
            }
        }
    }
}
