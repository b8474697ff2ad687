import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// An outlined date-and-time field: shows its value, and a tap opens the picker bounded by
// earliest and latest. picked(time) follows each confirmed choice.
Item {
    id: field
    property string label
    property date value
    property date earliest
    property date latest
    readonly property alias picker: picker

    signal picked(date time)

    implicitHeight: 64
    implicitWidth: 280

    Rectangle {
        id: outline
        anchors.fill: parent
        anchors.topMargin: 8
        radius: 4
        color: "transparent"
        border.width: tap.containsMouse || picker.opened ? 2 : 1
        border.color: picker.opened ? Material.accent : Material.hintTextColor

        Label {
            objectName: "dateTimeFieldText"
            anchors.verticalCenter: parent.verticalCenter
            x: 12
            text: Qt.formatDateTime(field.value, "yyyy-MM-dd HH:mm")
            font.pixelSize: 16
        }
    }

    // The label sits in a gap of the outline, as Material's outlined fields draw it.
    Label {
        x: 8
        leftPadding: 4
        rightPadding: 4
        text: field.label
        font.pixelSize: 12
        color: picker.opened ? Material.accent : Material.hintTextColor
        background: Rectangle { color: Material.backgroundColor }
    }

    MouseArea {
        id: tap
        objectName: "dateTimeFieldTap"
        anchors.fill: outline
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: picker.openAt(field.value)
    }

    DateTimePicker {
        id: picker
        parent: Overlay.overlay
        earliest: field.earliest
        latest: field.latest
        onAccepted: (time) => field.picked(time)
    }
}
