import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Core

// The terms box of the sign-in and connect forms: a checkbox before "I've read and accept Terms
// and Privacy Policy", whose links open the website's pages, and the form's message under it
// ("This must be checked") in the error colour. The form holds the value and the message.
ColumnLayout {
    id: field
    property bool checked: false
    property string error: ""
    signal toggled(bool checked)

    spacing: 0
    Layout.fillWidth: true

    RowLayout {
        spacing: 0
        Layout.fillWidth: true
        CheckBox {
            objectName: "termsCheckBox"
            checked: field.checked
            onToggled: field.toggled(checked)
        }
        Label {
            objectName: "termsLabel"
            wrapMode: Text.Wrap
            textFormat: Text.StyledText
            text: "I've read and accept <a href=\"/terms\">Terms</a> and <a href=\"/privacy\">Privacy Policy</a>"
            linkColor: Material.accent
            onLinkActivated: link => Core.openWebsitePage(link)
            Layout.fillWidth: true
        }
    }
    Label {
        objectName: "termsError"
        visible: text !== ""
        text: field.error
        color: Material.color(Material.Red)
        font.pixelSize: 12
    }
}
