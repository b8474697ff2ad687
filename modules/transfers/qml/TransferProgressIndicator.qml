import QtQuick
import QtQuick.Controls.Material

// A transfer's progress ring (26 by 26, stroke 4) with its status icon in the middle: full when
// completed, red for a failure.
Item {
    id: indicator

    property real value: 0
    property string status: "waiting"

    readonly property color ringColor: status === "error" ? Material.color(Material.Red) : Material.primary
    readonly property var glyphs: ({
        waiting: "schedule",
        stopped: "stop",
        inProgress: "sync",
        completed: "done",
        error: "priority_high"
    })

    implicitWidth: 26
    implicitHeight: 26

    Canvas {
        id: ring
        anchors.fill: parent
        onPaint: {
            const context = getContext("2d")
            const radius = (width - 4) / 2
            context.reset()
            context.lineWidth = 4
            context.strokeStyle = Qt.rgba(indicator.ringColor.r, indicator.ringColor.g, indicator.ringColor.b, 100 / 255)
            context.beginPath()
            context.arc(width / 2, height / 2, radius, 0, 2 * Math.PI)
            context.stroke()
            const clamped = Math.max(0, Math.min(1, indicator.value))
            if (clamped > 0) {
                context.strokeStyle = indicator.ringColor
                context.beginPath()
                context.arc(width / 2, height / 2, radius, -Math.PI / 2, -Math.PI / 2 + clamped * 2 * Math.PI)
                context.stroke()
            }
        }
    }

    onValueChanged: ring.requestPaint()
    onRingColorChanged: ring.requestPaint()

    TransferIcon {
        objectName: "statusIcon"
        anchors.centerIn: parent
        glyph: indicator.glyphs[indicator.status] || ""
        color: indicator.ringColor
        font.pixelSize: 14
    }
}
