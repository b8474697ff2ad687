import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Rating
import "../feedback"

// The app's own rating dialog. Put one on the window that shows the file listing; it opens while
// the prompt asks for it. Closing it without a button (outside tap, back, Escape) postpones.
Dialog {
    id: dialog
    objectName: "ratingDialog"
    property var prompt: RatingPrompt

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(parent ? parent.width * 0.9 : 450, 450)
    modal: true
    Overlay.modal: Scrim {}
    // The popup closes itself on an outside tap or Escape, so it follows the prompt through calls
    // rather than a binding on visible that the close would break.
    function follow() {
        if (prompt.dialogShowing)
            open()
        else
            close()
    }
    Component.onCompleted: follow()
    Connections {
        target: dialog.prompt
        function onDialogShowingChanged() { dialog.follow() }
    }
    onClosed: prompt.dismissed()

    header: RowLayout {
        spacing: 10
        MaterialIcon {
            codePoint: 0xE838 // star
            color: Material.accent
            Layout.leftMargin: 24
            Layout.topMargin: 24
        }
        Label {
            objectName: "ratingTitle"
            text: "We'd love your feedback"
            font.pixelSize: 20
            font.bold: true
            elide: Label.ElideRight
            Layout.fillWidth: true
            Layout.topMargin: 24
            Layout.rightMargin: 24
        }
    }

    contentItem: Label {
        objectName: "ratingMessage"
        text: "If you enjoy using this app, would you mind taking a moment to rate or review it?\nIt won't take more than a minute.\nYour opinion is extremely important to us and it helps us improving the app.\n\nThanks for your support!"
        wrapMode: Text.Wrap
    }

    footer: RowLayout {
        spacing: 8
        Item { Layout.fillWidth: true }
        Button { objectName: "rateButton"; text: "RATE"; flat: true; onClicked: dialog.prompt.rate() }
        Button { objectName: "maybeLaterButton"; text: "MAYBE LATER"; flat: true; onClicked: dialog.prompt.maybeLater() }
        Button {
            objectName: "noThanksButton"
            text: "NO THANKS"
            flat: true
            Layout.rightMargin: 8
            onClicked: dialog.prompt.noThanks()
        }
    }
}
