import QtQuick
import QtQuick.Controls.Material
import "qrc:/qml/core/feedback"

// A small round badge on an entry kept offline.
Rectangle {
    property bool offline: false

    visible: offline
    width: 24
    height: 24
    radius: 12
    color: Material.primary

    MaterialIcon {
        anchors.centerIn: parent
        codePoint: 0xE2BF // cloud_done
        color: "white"
        font.pixelSize: 16
    }
}
