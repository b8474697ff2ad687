import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// Who the app is connected to: a round "S3" avatar and two lines shown as stored (bucket and host,
// or bucket and e-mail for a managed account). Empty without an active profile.
Item {
    id: header
    objectName: "drawerProfileHeader"

    property bool hasProfile: false
    property string firstLine
    property string secondLine

    implicitHeight: hasProfile ? column.implicitHeight + 32 : 0
    visible: hasProfile

    Rectangle {
        anchors.fill: parent
        color: Material.primary
    }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 16
        spacing: 4

        Item {
            implicitWidth: 72
            implicitHeight: 72
            Rectangle {
                width: 30
                height: 30
                radius: 15
                color: Material.background
                Label {
                    anchors.centerIn: parent
                    text: "S3"
                    font.bold: true
                    color: Material.foreground
                }
            }
        }
        Label {
            objectName: "headerFirstLine"
            text: header.firstLine
            font.bold: true
            color: "white"
            elide: Label.ElideRight
            Layout.fillWidth: true
        }
        Label {
            objectName: "headerSecondLine"
            text: header.secondLine
            color: "white"
            elide: Label.ElideRight
            Layout.fillWidth: true
        }
    }
}
