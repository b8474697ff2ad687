import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tessary.Feedback

// The custom toast: an error glyph and the message in bold red, near the bottom of the window,
// faded in and out.
Item {
    id: host

    readonly property bool showing: box.shown
    readonly property string text: message.text
    readonly property int durationMs: timer.interval
    readonly property bool dark: Material.theme === Material.Dark

    function show(text, durationMs) {
        message.text = text
        timer.interval = durationMs
        box.shown = true
        timer.restart()
    }

    anchors.fill: parent
    z: 950

    Connections {
        target: Feedback
        function onToastBoxRequested(message, durationMs) { host.show(message, durationMs) }
    }

    Timer {
        id: timer
        interval: 3000
        onTriggered: box.shown = false
    }

    Rectangle {
        id: box

        property bool shown: false

        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 64
        width: Math.min(content.implicitWidth, host.width - 32 - 48) + 48
        height: content.implicitHeight + 24
        radius: 5
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.12)
        color: host.dark ? "#212121" : "#FAFAFA"
        opacity: shown ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 350 } }

        Row {
            id: content
            anchors.centerIn: parent
            spacing: 12

            // Glyph 0xF712 of the Material Icons font, which Debian's copy of the font lacks.
            Image {
                id: icon
                source: "icons/toast-error.svg"
                sourceSize: Qt.size(24, 24)
                anchors.verticalCenter: parent.verticalCenter
            }

            Label {
                id: message
                width: Math.min(implicitWidth, host.width - 32 - 48 - icon.width - content.spacing)
                wrapMode: Text.Wrap
                font.bold: true
                font.pixelSize: 15
                color: "#DC3055"
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
