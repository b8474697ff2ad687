import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One count of the backup page: a flat outlined card with the title and, at its end, the number
// in large bold over the assets label.
Frame {
    id: card

    property string title
    property string number
    // The catalogue's "backup_info_card_assets".
    property string assetsLabel

    padding: 16
    background: Rectangle {
        color: "transparent"
        radius: 8
        border.width: 1
        border.color: Material.dividerColor
    }

    RowLayout {
        anchors.fill: parent
        spacing: 16

        Label {
            objectName: "infoCardTitle"
            text: card.title
            font.pointSize: 20
            font.bold: true
            elide: Label.ElideRight
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignVCenter
        }
        ColumnLayout {
            spacing: 0
            Layout.alignment: Qt.AlignVCenter
            Label {
                objectName: "infoCardNumber"
                text: card.number
                font.pointSize: 24
                font.bold: true
                Layout.alignment: Qt.AlignHCenter
            }
            Label {
                objectName: "infoCardAssets"
                text: card.assetsLabel
                Layout.alignment: Qt.AlignHCenter
            }
        }
    }
}
