import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "qrc:/qml/core/feedback"

// The confirmation of a delete (deleteWithConfirmation builds it and waits for reply): "Hard
// delete" at the start of the button row, "Cancel" and "Delete" at its end. Closing it any other
// way counts as cancelled.
Dialog {
    id: dialog
    objectName: "deleteConfirmDialog"
    property string message
    property string hardDeleteLabel
    property string cancelLabel
    property string deleteLabel
    property var reply
    property bool answered: false
    readonly property real maxWidth: 450
    // Material red accent.
    readonly property color hardDeleteColor: "#FF5252"

    function finish(choice) {
        if (answered)
            return
        answered = true
        reply.choose(choice)
        close()
    }

    modal: true
    Overlay.modal: Scrim {}
    anchors.centerIn: parent
    leftMargin: 40
    rightMargin: 40
    topMargin: 24
    bottomMargin: 24
    width: parent ? Math.min(parent.width * 0.9, maxWidth, parent.width - leftMargin - rightMargin) : maxWidth

    Label {
        objectName: "deleteConfirmMessage"
        text: dialog.message
        wrapMode: Text.Wrap
        width: Math.min(dialog.availableWidth, dialog.maxWidth)
    }

    // A button box lines every button up at the end; Hard delete stands apart at the start.
    footer: Item {
        implicitWidth: buttonRow.implicitWidth
        implicitHeight: buttonRow.implicitHeight + 8

        RowLayout {
            id: buttonRow
            anchors.fill: parent
            anchors.bottomMargin: 8
            spacing: 8
            Button {
                objectName: "deleteConfirmHard"
                text: dialog.hardDeleteLabel
                flat: true
                Material.foreground: dialog.hardDeleteColor
                Layout.leftMargin: 16
                onClicked: dialog.finish("hard")
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "deleteConfirmCancel"
                text: dialog.cancelLabel
                flat: true
                onClicked: dialog.finish("")
            }
            Button {
                objectName: "deleteConfirmDelete"
                text: dialog.deleteLabel
                flat: true
                Layout.rightMargin: 16
                onClicked: dialog.finish("delete")
            }
        }
    }

    onClosed: finish("")
}
