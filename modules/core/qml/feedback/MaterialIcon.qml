import QtQuick

// One glyph of the Material Icons font (Debian's fonts-material-design-icons-iconfont).
Text {
    property int codePoint: 0

    // Code points of that font used by the app.
    readonly property int refreshGlyph: 0xE5D5

    text: String.fromCodePoint(codePoint)
    font.family: "Material Icons"
    font.pixelSize: 24
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
