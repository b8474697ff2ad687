import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Feedback

// The single blocking progress dialog: a barrier that takes every tap and a centred card with a
// spinner and the message (or the caller's own content).
Item {
    id: dialog

    readonly property alias card: card
    readonly property string message: Feedback.progressMessage

    anchors.fill: parent
    visible: Feedback.progressShowing
    z: 1000

    Scrim {
        id: barrier
        anchors.fill: parent

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
            hoverEnabled: true
            preventStealing: true
            onWheel: wheel => wheel.accepted = true
        }
    }

    Pane {
        id: card
        anchors.centerIn: parent
        width: Math.min(dialog.width * 0.9, 450)
        padding: 15
        Material.elevation: 24

        contentItem: Item {
            implicitHeight: custom.active ? custom.implicitHeight : defaultContent.implicitHeight

            // The caller's own content, when given, replaces the spinner and message.
            Loader {
                id: custom
                width: parent.width
                active: Feedback.progressContent.toString() !== ""
                source: Feedback.progressContent
            }

            RowLayout {
                id: defaultContent
                visible: !custom.active
                width: parent.width
                spacing: 20

                BusyIndicator {
                    running: dialog.visible && !custom.active
                    Layout.preferredWidth: 40
                    Layout.preferredHeight: 40
                }

                Label {
                    objectName: "progressMessage"
                    text: Feedback.progressMessage
                    font.pixelSize: 16
                    color: Material.foreground
                    wrapMode: Text.Wrap
                    Layout.fillWidth: true
                }
            }
        }
    }
}
