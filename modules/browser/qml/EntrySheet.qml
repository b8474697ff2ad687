import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Feedback
import "qrc:/qml/core/feedback"

// Names a new file or folder, or an existing entry anew. The primary button (and the field's
// done key) submits through the sheet's state and stays disabled while a submission runs; the
// storage's answer to a failed one shows under the field, which keeps the typed name. The dialog
// closes once a submission succeeded, or through Cancel.
Dialog {
    id: dialog
    objectName: "entrySheet"
    // EntrySheetState
    property var sheet
    property var reply
    readonly property real maxWidth: 450

    modal: true
    Overlay.modal: Scrim {}
    anchors.centerIn: parent
    // 90 % of narrower windows, at most maxWidth.
    width: parent ? Math.min(parent.width * 0.9, maxWidth) : maxWidth
    title: sheet.title

    function submit() {
        if (!sheet.busy)
            sheet.submitName(nameField.text)
    }

    onOpened: {
        nameField.forceActiveFocus()
        nameField.selectAll()
    }
    onClosed: reply.choose("")

    Connections {
        target: dialog.sheet
        function onFinished() { dialog.reply.choose("done") }
    }

    ColumnLayout {
        width: dialog.availableWidth
        spacing: 2

        Label {
            text: Feedback.translate("New Name")
            color: dialog.sheet.nameError !== "" ? Material.color(Material.Red) : Material.accent
            font.pixelSize: 12
        }
        TextField {
            id: nameField
            objectName: "entrySheetName"
            text: dialog.sheet.initialName
            Material.accent: dialog.sheet.nameError !== "" ? Material.color(Material.Red) : Material.primary
            Layout.fillWidth: true
            onAccepted: dialog.submit()
        }
        Label {
            objectName: "entrySheetNameError"
            visible: text !== ""
            text: dialog.sheet.nameError
            color: Material.color(Material.Red)
            font.pixelSize: 12
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "entrySheetCancel"
            text: Feedback.translate("Cancel")
            flat: true
            onClicked: dialog.close()
        }
        Button {
            objectName: "entrySheetSubmit"
            text: dialog.sheet.actionLabel
            enabled: !dialog.sheet.busy
            flat: true
            onClicked: dialog.submit()
        }
    }
}
