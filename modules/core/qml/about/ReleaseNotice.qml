import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Core
import "../feedback"

// The new-version notice over the current screen (not a page of the router): a backdrop that
// does not close it, the dialog, and a burst of coloured particles.
Item {
    id: notice
    objectName: "releaseNotice"
    anchors.fill: parent
    visible: ReleaseCheck.showing
    z: 950

    Scrim {
        anchors.fill: parent
        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons; onWheel: wheel => wheel.accepted = true }
    }

    Pane {
        id: card
        anchors.centerIn: parent
        width: Math.min(notice.width * 0.9, 450)
        padding: 24
        Material.elevation: 24

        ColumnLayout {
            width: parent.width
            spacing: 16
            Label {
                objectName: "releaseTitle"
                text: ReleaseCheck.title
                font.pixelSize: 22
                font.bold: true
            }
            Label {
                objectName: "releaseMessage"
                text: ReleaseCheck.message
                font.pixelSize: 14
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
            Flow {
                Layout.fillWidth: true
                layoutDirection: Qt.RightToLeft
                spacing: 8
                Repeater {
                    // Shown right to left, so the list is reversed to keep its order on screen.
                    model: ReleaseCheck.buttons.slice().reverse()
                    delegate: Button {
                        required property var modelData
                        objectName: "releaseButton_" + modelData.label
                        text: modelData.label
                        flat: modelData.action !== "acknowledge"
                        highlighted: modelData.action === "acknowledge"
                        onClicked: ReleaseCheck.runAction(modelData.action)
                    }
                }
            }
        }
    }

    // The particle burst: coloured bits thrown out from the centre for 5 seconds.
    Item {
        id: burst
        anchors.fill: parent
        property real progress: 0
        NumberAnimation on progress {
            id: burstAnimation
            from: 0; to: 1; duration: 5000; running: false
            easing.type: Easing.OutQuad
        }
        Repeater {
            model: 48
            delegate: Rectangle {
                required property int index
                readonly property real angle: index * 2.399963
                readonly property real reach: 120 + (index * 37) % 260
                width: 8; height: 5; radius: 1
                color: ["#F44336", "#3B82F6", "#FFC107", "#4CAF50", "#E91E63", "#9C27B0"][index % 6]
                x: burst.width / 2 + Math.cos(angle) * reach * burst.progress
                y: burst.height / 3 + Math.sin(angle) * reach * burst.progress + 300 * burst.progress * burst.progress
                rotation: 720 * burst.progress + index * 15
                opacity: 1 - burst.progress
            }
        }
    }

    Connections {
        target: ReleaseCheck
        function onNoticeChanged() { if (ReleaseCheck.showing) burstAnimation.restart() }
    }
}
