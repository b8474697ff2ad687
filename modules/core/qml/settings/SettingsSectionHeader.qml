import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Feedback

// The title of a settings section: translated, in capitals, in the accent colour.
Label {
    property string title

    text: Feedback.translate(title).toUpperCase()
    color: Material.accent
    font.bold: true
    font.pixelSize: 13
    Layout.leftMargin: 16
    Layout.topMargin: 16
    Layout.fillWidth: true
}
