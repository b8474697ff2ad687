import QtQuick
import QtQuick.Shapes
import QtQuick.Controls.Material
import "feedback"

// A Material Icons glyph, or SVG path data (24 by 24) where the font lacks the glyph.
Item {
    id: icon
    property int codePoint: 0
    property string svgPath: ""
    property color color: Material.foreground

    implicitWidth: 24
    implicitHeight: 24

    MaterialIcon {
        anchors.centerIn: parent
        visible: icon.svgPath === ""
        codePoint: icon.codePoint
        color: icon.color
    }
    Shape {
        anchors.centerIn: parent
        width: 24
        height: 24
        visible: icon.svgPath !== ""
        ShapePath {
            fillColor: icon.color
            strokeWidth: -1
            PathSvg { path: icon.svgPath }
        }
    }
}
