import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Feedback
import "qrc:/qml/core/feedback"

// Asked before error reporting is turned off. Only "Disable anyway" turns it off.
Dialog {
    id: dialog
    objectName: "errorReportingDialog"
    property string glyph
    signal disableConfirmed()

    modal: true
    Overlay.modal: Scrim {}
    anchors.centerIn: Overlay.overlay
    width: Math.min(parent ? parent.width * 0.9 : 450, 450)
    padding: 20

    header: RowLayout {
        spacing: 10
        Text {
            text: dialog.glyph
            font.family: "Material Icons"
            font.pixelSize: 24
            color: Material.foreground
            Layout.leftMargin: 20
            Layout.topMargin: 20
        }
        Label {
            objectName: "errorReportingTitle"
            text: "Are you sure?"
            font.pixelSize: 20
            Layout.topMargin: 20
            Layout.fillWidth: true
        }
    }

    Label {
        objectName: "errorReportingMessage"
        width: parent.width
        text: "Error reports are extremely useful for us to monitor issues with the app and allow us to release new updates with a greater confidence.\n\nWe would appreciate if you keep it enabled. Thanks !"
        font.pixelSize: 14
        wrapMode: Text.Wrap
    }

    // The buttons in this order: the choice the dialog asks about, then "Cancel".
    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button {
            objectName: "disableAnyway"
            text: Feedback.translate("Disable anyway")
            flat: true
            onClicked: {
                dialog.close()
                dialog.disableConfirmed()
            }
        }
        Button {
            objectName: "errorReportingCancel"
            text: Feedback.translate("Cancel")
            flat: true
            Layout.rightMargin: 8
            onClicked: dialog.reject()
        }
    }
}
