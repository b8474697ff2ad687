import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// An icon button of the browser's app bars: a Material Icons glyph by name, with its tooltip.
ToolButton {
    id: button

    property string glyph
    property string tooltip

    contentItem: Text {
        text: button.glyph
        font.family: "Material Icons"
        font.pixelSize: 24
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        color: Material.foreground
    }
    ToolTip.visible: hovered && tooltip !== ""
    ToolTip.text: tooltip
}
