import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Feedback

// Shows the snackbars and toasts that Feedback requests, one at a time, at the bottom of the
// window. A downward swipe dismisses the current one.
Item {
    id: host

    readonly property bool showing: bar.shown
    readonly property string text: label.text
    readonly property int durationMs: timer.interval
    readonly property color backgroundColor: bar.color
    readonly property string actionLabel: actionButton.text
    property int actionId: 0

    function show(text, background, durationMs, actionLabel, actionId) {
        label.text = text
        bar.color = background === null || background === undefined ? "#323232" : background
        actionButton.text = actionLabel
        host.actionId = actionId
        timer.interval = durationMs
        bar.y = 0
        bar.shown = true
        timer.restart()
    }

    function hide() {
        timer.stop()
        bar.shown = false
    }

    anchors.fill: parent
    z: 900

    Connections {
        target: Feedback
        function onSnackRequested(text, background, durationMs, actionLabel, actionId) {
            host.show(text, background, durationMs, actionLabel, actionId)
        }
        function onHideSnackRequested() { host.hide() }
    }

    Timer {
        id: timer
        interval: 4000
        onTriggered: host.hide()
    }

    Item {
        width: Math.min(host.width - 16, 600)
        height: bar.height
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8

        Rectangle {
            id: bar
            objectName: "snackBar"

            property bool shown: false

            width: parent.width
            height: Math.max(48, row.implicitHeight + 16)
            radius: 4
            color: "#323232"
            visible: opacity > 0
            opacity: shown ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 150 } }

            RowLayout {
                id: row
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 8
                spacing: 8

                Label {
                    id: label
                    Layout.fillWidth: true
                    color: "white"
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                }

                Button {
                    id: actionButton
                    objectName: "snackAction"
                    visible: host.actionId !== 0
                    flat: true
                    Material.foreground: Material.color(Material.Blue, Material.Shade200)
                    onClicked: {
                        Feedback.triggerSnackAction(host.actionId)
                        host.hide()
                    }
                }
            }

            DragHandler {
                id: swipe
                target: bar
                xAxis.enabled: false
                yAxis.minimum: 0
                onActiveChanged: {
                    if (!active && bar.y > bar.height / 3)
                        host.hide()
                    else if (!active)
                        bar.y = 0
                }
            }
        }
    }
}
