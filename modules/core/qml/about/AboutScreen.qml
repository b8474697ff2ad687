import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Core
import "../routes"

// The About page: header, the about text, the links and the footer.
Page {
    id: page
    property var route
    property var arguments
    property string version: "0.0.0"

    header: RouteHeader { title: "About" }

    // The version is read after the first build, as the footer shows "0.0.0" until then.
    Component.onCompleted: Qt.callLater(function() { page.version = Core.version })

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 16

            AboutHeader { Layout.alignment: Qt.AlignHCenter; Layout.topMargin: 24 }
            Label {
                objectName: "aboutText"
                text: Core.aboutText()
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignHCenter
                Layout.maximumWidth: 620
                Layout.fillWidth: true
                Layout.alignment: Qt.AlignHCenter
                Layout.leftMargin: 16
                Layout.rightMargin: 16
            }
            Repeater {
                model: Core.aboutLinks()
                delegate: ItemDelegate {
                    required property var modelData
                    required property int index
                    objectName: "aboutLink_" + modelData.label
                    text: modelData.label
                    Layout.fillWidth: true
                    Layout.maximumWidth: 620
                    Layout.alignment: Qt.AlignHCenter
                    onClicked: Core.openAboutLink(index)
                    contentItem: Row {
                        spacing: 24
                        Label {
                            // The font draws the icon from its name (ligature).
                            text: modelData.icon
                            font.family: "Material Icons"
                            font.pixelSize: 24
                            opacity: 0.7
                        }
                        Label {
                            text: modelData.label
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
            AboutFooter {
                version: page.version
                Layout.alignment: Qt.AlignHCenter
            }
        }
    }
}
