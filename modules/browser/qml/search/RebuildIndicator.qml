import QtQuick
import QtQuick.Controls.Material
import "../listing"

// Shown in the app bar while the search index is rebuilt: the system's activity indicator where
// the platform has one (iOS, macOS), else a turning arc of stroke 3, 22 pixels across.
Item {
    id: indicator

    property bool apple: false
    readonly property real strokeWidth: 3

    implicitWidth: 22
    implicitHeight: 22

    ListingSpinner {
        anchors.centerIn: parent
        visible: indicator.apple
        apple: true
    }

    Canvas {
        id: arc
        objectName: "rebuildArc"
        anchors.fill: parent
        visible: !indicator.apple
        onPaint: {
            const context = getContext("2d")
            context.reset()
            context.lineWidth = indicator.strokeWidth
            context.strokeStyle = indicator.Material.foreground
            context.lineCap = "round"
            context.beginPath()
            const radius = (width - indicator.strokeWidth) / 2
            context.arc(width / 2, height / 2, radius, 0, Math.PI * 1.5)
            context.stroke()
        }

        RotationAnimator on rotation {
            running: arc.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
