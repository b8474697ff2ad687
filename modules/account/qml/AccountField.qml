import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "qrc:/qml/core/feedback"

// A field of the account forms: its label inside the field, a leading icon and the form's message
// under it. A password field hides its text and has a button at its end that shows or hides it
// (the form keeps the flag); an e-mail field asks for the e-mail keyboard.
ColumnLayout {
    id: holder
    property alias label: field.placeholderText
    property alias field: field
    property string error: ""
    property bool password: false
    property bool shown: false
    signal toggleShown()

    spacing: 2
    Layout.fillWidth: true

    TextField {
        id: field
        Layout.fillWidth: true
        leftPadding: 44
        rightPadding: holder.password ? 44 : 12
        echoMode: holder.password && !holder.shown ? TextInput.Password : TextInput.Normal
        inputMethodHints: holder.password ? (Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase)
                                          : (Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase)
        Material.accent: holder.error !== "" ? Material.color(Material.Red) : Material.primary

        MaterialIcon {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            codePoint: holder.password ? 0xE897 : 0xE0BE // lock, email
            color: Material.hintTextColor
        }
        ToolButton {
            objectName: field.objectName + "Toggle"
            visible: holder.password
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            contentItem: MaterialIcon { codePoint: holder.shown ? 0xE8F4 : 0xE8F5; color: Material.hintTextColor }
            onClicked: holder.toggleShown()
        }
    }
    Label {
        objectName: field.objectName + "Error"
        visible: text !== ""
        text: holder.error
        color: Material.color(Material.Red)
        font.pixelSize: 12
        wrapMode: Text.Wrap
        Layout.fillWidth: true
    }
}
