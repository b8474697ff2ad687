import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The picker's app bar title: the folder shown ("All Files" at the bucket root) and, under it,
// what the page is for.
ColumnLayout {
    id: pickerTitle
    objectName: "pickerTitle"

    property string title
    property string subtitle

    spacing: 0

    Label {
        objectName: "pickerTitleText"
        text: pickerTitle.title
        font.pixelSize: 20
        elide: Label.ElideRight
        Layout.fillWidth: true
    }
    Label {
        objectName: "pickerSubtitleText"
        text: pickerTitle.subtitle
        font.pixelSize: 13
        opacity: 0.8
        elide: Label.ElideRight
        Layout.fillWidth: true
    }
}
