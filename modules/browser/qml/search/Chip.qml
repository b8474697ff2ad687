import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import "qrc:/qml/core/feedback"

// A Material chip: a small icon and a label on a rounded tile; tapping it clicks it. A deletable
// chip ends in a delete button, which deletes instead. A chip given a fill colour shows its label
// in white on that colour instead of on the theme's tint.
AbstractButton {
    id: chip

    property url iconSource
    property int iconSize: 18
    property bool deletable: false
    property color fillColor: "transparent"
    readonly property bool filled: fillColor.a > 0

    signal deleted()

    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: 32
    leftPadding: iconSource.toString() !== "" ? 8 : 12
    rightPadding: deletable ? 4 : 12
    focusPolicy: Qt.NoFocus

    background: Rectangle {
        radius: height / 2
        color: chip.filled ? (chip.down ? Qt.darker(chip.fillColor, 1.2) : chip.fillColor)
                           : Qt.rgba(chip.Material.foreground.r, chip.Material.foreground.g, chip.Material.foreground.b,
                                     chip.down ? 0.2 : chip.hovered ? 0.16 : 0.1)
    }

    contentItem: Row {
        spacing: 8

        Image {
            objectName: "chipIcon"
            visible: chip.iconSource.toString() !== ""
            anchors.verticalCenter: parent.verticalCenter
            source: chip.iconSource
            width: chip.iconSize
            height: chip.iconSize
            sourceSize: Qt.size(chip.iconSize, chip.iconSize)
            fillMode: Image.PreserveAspectFit
        }

        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: chip.text
            color: chip.filled ? "white" : chip.Material.foreground
        }

        AbstractButton {
            objectName: "chipDelete"
            anchors.verticalCenter: parent.verticalCenter
            visible: chip.deletable
            width: 24
            height: 24
            focusPolicy: Qt.NoFocus
            contentItem: MaterialIcon {
                codePoint: 0xE5C9 // cancel
                font.pixelSize: 18
                color: chip.filled ? "white" : chip.Material.hintTextColor
            }
            onClicked: chip.deleted()
        }
    }
}
