import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Feedback
import Tessary.Core
import "qrc:/qml/core/feedback"

// Asked before a link that carries the profile's key is copied: what the key in the link gives
// the recipient, with the roadmap item about safer sharing.
Dialog {
    id: dialog
    objectName: "shareLinkWarning"
    property string secureSharingPage
    readonly property real maxWidth: 450
    readonly property string message: "With E2E encryption enabled the recipient needs to be able to access decryption keys for each file that you share.\n\n"
        + "Tessary allows recipient to decrypt the shared files by appending your master key to the URL.\n\n"
        + "That doesn't reveal your password, doesn't reveal encryption key to S3 provider and doesn't give recipient access to your other files, however it's revealing more security context than it should.\n\n"
        + "Since we're using Rclone compatible encryption scheme, we are liaising with Rclone maintainers to enhance security and allow more secure sharing.\n\n"
        + "Please find our Roadmap item: "

    signal shareAnyway()

    modal: true
    Overlay.modal: Scrim {}
    anchors.centerIn: parent
    // 90 % of narrower windows, at most maxWidth.
    width: parent ? Math.min(parent.width * 0.9, maxWidth) : maxWidth

    header: RowLayout {
        spacing: 8
        Item { implicitWidth: 16 }
        Text {
            text: "warning"
            font.family: "Material Icons"
            font.pixelSize: 24
            color: Material.color(Material.DeepOrange)
            Layout.topMargin: 20
        }
        Label {
            text: Feedback.translate("Warning")
            font.pixelSize: 20
            font.weight: Font.Medium
            Layout.topMargin: 20
            Layout.fillWidth: true
        }
    }

    Label {
        objectName: "shareLinkWarningText"
        width: dialog.availableWidth
        wrapMode: Text.Wrap
        textFormat: Text.StyledText
        linkColor: Material.accent
        text: Feedback.translate(dialog.message).replace(/\n/g, "<br>")
              + "<a href=\"secure-sharing\">" + Feedback.translate("Secure sharing") + "</a>."
        onLinkActivated: Core.openUrl(dialog.secureSharingPage)
    }

    footer: DialogButtonBox {
        Button {
            objectName: "shareAnywayButton"
            text: Feedback.translate("Share anyway")
            flat: true
            onClicked: {
                dialog.shareAnyway()
                dialog.close()
            }
        }
        Button {
            objectName: "shareCancelButton"
            text: Feedback.translate("Cancel")
            flat: true
            onClicked: dialog.close()
        }
    }
}
