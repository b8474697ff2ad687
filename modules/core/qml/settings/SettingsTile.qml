import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Feedback

// One row of the settings screen: an icon, a title and a subtitle (both translated).
ItemDelegate {
    id: tile
    property string title
    property string subtitle
    property string glyph
    property color glyphColor: Material.foreground
    // Trailing control, such as a switch.
    property alias trailing: trailingSlot.data

    Layout.fillWidth: true
    leftPadding: 16
    rightPadding: 16

    contentItem: RowLayout {
        spacing: 24
        Text {
            text: tile.glyph
            font.family: "Material Icons"
            font.pixelSize: 24
            color: tile.glyphColor
            opacity: tile.enabled ? 0.8 : 0.4
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true
            Label {
                objectName: "title"
                text: Feedback.translate(tile.title)
                font.pixelSize: 16
                elide: Label.ElideRight
                Layout.fillWidth: true
            }
            Label {
                objectName: "subtitle"
                visible: text !== ""
                text: tile.subtitle === "" ? "" : Feedback.translate(tile.subtitle)
                wrapMode: Text.Wrap
                opacity: 0.7
                Layout.fillWidth: true
            }
        }
        Item {
            id: trailingSlot
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            Layout.alignment: Qt.AlignVCenter
        }
    }
}
