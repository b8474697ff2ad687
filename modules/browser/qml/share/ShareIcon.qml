import QtQuick
import QtQuick.Controls.Material

// A Material Icons glyph by its name (the font's ligatures).
Text {
    property string glyph: ""

    text: glyph
    font.family: "Material Icons"
    font.pixelSize: 24
    color: Material.foreground
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
