import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "qrc:/qml/core/feedback"

// "Are you sure?" before versions are deleted for good. "Delete permanently" answers and leaves
// the dialog open: the caller closes it once the deletion succeeded, so after a failure the user
// may try again or cancel. "Cancel" or any other way of closing it answers cancelled.
Dialog {
    id: dialog
    objectName: "deletePermanentlyDialog"
    property string message
    property string confirmLabel
    property string cancelLabel
    property var reply
    readonly property real maxWidth: 450
    // Material deep orange accent.
    readonly property color warningColor: "#FF6E40"

    modal: true
    Overlay.modal: Scrim {}
    anchors.centerIn: parent
    width: parent ? Math.min(parent.width * 0.9, maxWidth) : maxWidth

    header: RowLayout {
        spacing: 10
        Label {
            objectName: "deletePermanentlyIcon"
            text: "warning"
            color: dialog.warningColor
            font.family: "Material Icons"
            font.pixelSize: 24
            Layout.leftMargin: 24
            Layout.topMargin: 24
        }
        Label {
            objectName: "deletePermanentlyTitle"
            text: dialog.title
            font.pixelSize: 20
            font.bold: true
            elide: Label.ElideRight
            Layout.topMargin: 24
            Layout.fillWidth: true
        }
    }

    Label {
        objectName: "deletePermanentlyMessage"
        visible: dialog.message !== ""
        text: dialog.message
        font.pixelSize: 14
        wrapMode: Text.Wrap
        width: Math.min(dialog.availableWidth, dialog.maxWidth)
    }

    footer: DialogButtonBox {
        Button {
            objectName: "deletePermanentlyConfirm"
            text: dialog.confirmLabel
            flat: true
            onClicked: dialog.reply.choose("confirm")
        }
        Button {
            objectName: "deletePermanentlyCancel"
            text: dialog.cancelLabel
            flat: true
            onClicked: dialog.close()
        }
    }

    onClosed: reply.choose("")
}
