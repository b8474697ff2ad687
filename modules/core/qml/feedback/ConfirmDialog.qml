import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A question the user confirms or cancels (showConfirmDialog builds it and waits for reply).
// Closing it any other way than the confirm button counts as cancelled.
Dialog {
    id: dialog
    objectName: "confirmDialog"
    property string message
    property string confirmLabel
    property string cancelLabel
    property var reply
    property bool answered: false
    readonly property real maxWidth: 450

    function finish(confirmed) {
        if (answered)
            return
        answered = true
        reply.answer(confirmed)
        close()
    }

    modal: true
    Overlay.modal: Scrim {}
    anchors.centerIn: parent
    leftMargin: 40
    rightMargin: 40
    topMargin: 24
    bottomMargin: 24
    // 90 % of the window, at most maxWidth, and never into the margins.
    width: parent ? Math.min(parent.width * 0.9, maxWidth, parent.width - leftMargin - rightMargin) : maxWidth

    Label {
        objectName: "confirmMessage"
        text: dialog.message
        wrapMode: Text.Wrap
        width: Math.min(dialog.availableWidth, dialog.maxWidth)
    }

    footer: DialogButtonBox {
        Button {
            objectName: "confirmCancel"
            text: dialog.cancelLabel
            flat: true
            onClicked: dialog.finish(false)
        }
        Button {
            objectName: "confirmAccept"
            text: dialog.confirmLabel
            flat: true
            onClicked: dialog.finish(true)
        }
    }

    onClosed: finish(false)
}
