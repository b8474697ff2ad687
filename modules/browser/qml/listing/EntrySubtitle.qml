import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "qrc:/qml/core/feedback"

// Up to two lines under an entry's name: the folder it lies in (where a listing mixes folders),
// then the offline mark and the date and size.
ColumnLayout {
    property string parentPath
    property string detail
    property bool offline: false

    spacing: 0

    Label {
        objectName: "parentPathLine"
        visible: parentPath !== ""
        text: parentPath
        font.pixelSize: 13
        color: Material.hintTextColor
        elide: Text.ElideMiddle
        Layout.fillWidth: true
    }

    RowLayout {
        spacing: 4
        Layout.fillWidth: true

        MaterialIcon {
            objectName: "offlineMark"
            visible: offline
            codePoint: 0xE2BF // cloud_done
            font.pixelSize: 14
            color: Material.hintTextColor
        }

        Label {
            objectName: "detailLine"
            text: detail
            font.pixelSize: 13
            color: Material.hintTextColor
            elide: Text.ElideRight
            Layout.fillWidth: true
        }
    }
}
