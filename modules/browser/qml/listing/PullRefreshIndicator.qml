import QtQuick
import QtQuick.Controls.Material

// The pull-to-refresh indicator at the top of a listing: a disc that comes down with the pull,
// its arc growing with it until the distance past which letting go reloads, then full and opaque.
Item {
    id: indicator

    // How far the listing is pulled down past its top, and the pull that reloads on release.
    property real pull: 0
    property real distance: 72

    readonly property real progress: distance > 0 ? Math.min(1, pull / distance) : 0

    width: 40
    height: 40
    visible: pull > 0
    y: Math.min(pull, distance) - height + 8
    opacity: progress < 1 ? 0.4 + 0.5 * progress : 1

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: indicator.Material.dialogColor
        border.color: indicator.Material.dividerColor
    }

    Canvas {
        id: arc
        objectName: "pullRefreshArc"
        anchors.fill: parent
        anchors.margins: 10
        readonly property real progress: indicator.progress
        readonly property color color: indicator.Material.accent
        onProgressChanged: requestPaint()
        onColorChanged: requestPaint()
        onPaint: {
            const context = getContext("2d")
            context.reset()
            context.lineWidth = 3
            context.lineCap = "round"
            context.strokeStyle = color
            context.beginPath()
            const start = -Math.PI / 2
            context.arc(width / 2, height / 2, width / 2 - 2, start, start + progress * 1.8 * Math.PI)
            context.stroke()
        }
    }
}
