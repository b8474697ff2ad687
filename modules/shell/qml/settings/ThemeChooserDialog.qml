import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Feedback
import "qrc:/qml/core/feedback"

// "Choose theme": the three modes with the current one selected; a choice closes the dialog with
// that mode, "Cancel" (or any other dismissal) with nothing.
Dialog {
    id: dialog
    objectName: "themeDialog"
    property string current
    signal chosen(string mode)

    title: Feedback.translate("Choose theme")
    modal: true
    Overlay.modal: Scrim {}
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width * 0.9 : 450, 450)

    ColumnLayout {
        width: parent.width
        Repeater {
            model: [{mode: "dark", label: "Dark"}, {mode: "light", label: "Light"}, {mode: "system", label: "System default"}]
            delegate: RadioButton {
                required property var modelData
                objectName: "theme_" + modelData.mode
                text: Feedback.translate(modelData.label)
                checked: dialog.current === modelData.mode
                Layout.fillWidth: true
                onClicked: {
                    dialog.close()
                    dialog.chosen(modelData.mode)
                }
            }
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "themeCancel"
            text: Feedback.translate("Cancel")
            flat: true
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
