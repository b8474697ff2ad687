import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Core

// "v" + version (opens the log screen), "Terms" | "Privacy": a centred row, 50 points high, 16
// above the bottom edge.
Item {
    property string version: "0.0.0"

    implicitHeight: 66
    implicitWidth: row.implicitWidth

    Row {
        id: row
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 16
        height: 50

        Label {
            objectName: "footerVersion"
            anchors.verticalCenter: parent.verticalCenter
            text: "v" + version
            color: "grey"
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: Core.router.push("/logs")
            }
        }
        Label { anchors.verticalCenter: parent.verticalCenter; text: " " }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: "Terms"
            color: Material.primary
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: Core.openWebsitePage("/terms")
            }
        }
        Label { anchors.verticalCenter: parent.verticalCenter; text: " | "; color: "grey" }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: "Privacy"
            color: Material.primary
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: Core.openWebsitePage("/privacy")
            }
        }
    }
}
