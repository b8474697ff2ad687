import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The warning shown until it is confirmed once (showWarningOnce builds it and waits for reply).
// Closing it any other way than "Confirm" counts as cancelled.
Dialog {
    id: dialog
    objectName: "warningOnceDialog"
    property string message
    property string icon
    property string iconColor
    property var reply
    property bool answered: false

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
    width: Math.min(parent ? parent.width * 0.9 : 450, 450)

    header: RowLayout {
        spacing: 12
        Label {
            objectName: "warningIcon"
            text: dialog.icon
            color: dialog.iconColor !== "" ? dialog.iconColor : Material.foreground
            font.family: "Material Icons"
            font.pixelSize: 24
            Layout.leftMargin: 24
            Layout.topMargin: 24
        }
        Label {
            objectName: "warningTitle"
            text: dialog.title
            font.pixelSize: 20
            font.bold: true
            elide: Label.ElideRight
            Layout.topMargin: 24
            Layout.fillWidth: true
        }
    }

    Label {
        objectName: "warningMessage"
        text: dialog.message
        wrapMode: Text.Wrap
        width: dialog.availableWidth
    }

    footer: DialogButtonBox {
        Button {
            objectName: "warningCancel"
            text: "Cancel"
            flat: true
            onClicked: dialog.finish(false)
        }
        Button {
            objectName: "warningConfirm"
            text: "Confirm"
            flat: true
            onClicked: dialog.finish(true)
        }
    }

    onClosed: finish(false)
}
