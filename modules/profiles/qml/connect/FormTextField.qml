import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// A labelled text field with the validation message under it.
ColumnLayout {
    property alias label: field.placeholderText
    property alias text: field.text
    property alias field: field
    property string error: ""

    spacing: 2
    Layout.fillWidth: true

    TextField {
        id: field
        Layout.fillWidth: true
        Material.accent: parent.error !== "" ? Material.color(Material.Red) : Material.primary
    }
    Label {
        objectName: field.objectName + "Error"
        visible: text !== ""
        text: parent.error
        color: Material.color(Material.Red)
        font.pixelSize: 12
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
