import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Browser
import Tessary.Feedback
import Tessary.Core
import "share"

// The share-link screen of the route "shareableLink": the link's validity, the raw-address
// switch for a single file, and the bar that creates, copies and shares the link.
Page {
    id: screen
    property var route
    property var arguments
    readonly property ShareLinkScreenState state: shareState
    readonly property ShareLinkScreenState shareState: browserScreens.shareLinkState(screen)

    // Before the form is shown: the route's entries are the files of this share.
    Component.onCompleted: shareState.open(screen.arguments ? screen.arguments.entries : undefined)

    header: ToolBar {
        Material.background: Material.theme === Material.Dark ? Core.palette(true)["background-alt"] : Material.primary
        Material.foreground: Material.theme === Material.Dark ? Core.palette(true)["text-main"] : Core.palette(false)["on-primary"]

        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                visible: Core.router !== null && Core.router.depth > 1
                contentItem: ShareIcon { glyph: "arrow_back" }
                onClicked: Core.router.pop()
            }
            Label {
                objectName: "shareTitle"
                text: shareState.title
                font.pixelSize: 20
                elide: Label.ElideRight
                Layout.leftMargin: 16
                Layout.fillWidth: true
            }
        }
    }

    Flickable {
        anchors.fill: parent
        contentHeight: form.implicitHeight + 32
        clip: true
        visible: shareState.initialised

        ColumnLayout {
            id: form
            x: 16
            y: 16
            width: parent.width - 32
            spacing: 12

            // Links always expire: S3 signs for at most 7 days.
            Switch {
                objectName: "linkExpirationSwitch"
                text: Feedback.translate("Link expiration")
                checked: true
                onToggled: checked = true
            }

            DateTimeField {
                objectName: "validUntilField"
                Layout.fillWidth: true
                label: Feedback.translate("Valid until")
                value: shareState.validUntil
                earliest: shareState.earliest
                latest: shareState.latest
                onPicked: (time) => shareState.setValidUntil(time)
            }

            Label {
                text: Feedback.translate("Due to limitation of the S3 protocol maximum share time is 7 days.*")
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }

            Rectangle {
                objectName: "rawBox"
                visible: shareState.showsRawSwitch
                Layout.fillWidth: true
                implicitHeight: rawSwitch.implicitHeight + 16
                color: "transparent"
                radius: 4
                border.width: 1
                border.color: Material.hintTextColor

                Switch {
                    id: rawSwitch
                    objectName: "rawSwitch"
                    anchors.verticalCenter: parent.verticalCenter
                    x: 8
                    text: Feedback.translate("Raw S3 presigned URL")
                    checked: shareState.raw
                    onToggled: shareState.raw = checked
                }
            }

            Label {
                text: Feedback.translate("Creates direct resource link. Encrypted files will be presented as binary data.")
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }
    }

    footer: Column {
        Label {
            text: Feedback.translate("*Non-expiring links will be supported in the future")
            font.pointSize: 12
            width: parent.width
            rightPadding: 16
            bottomPadding: 4
            horizontalAlignment: Text.AlignRight
        }

        Rectangle {
            width: parent.width
            height: 52
            color: Material.backgroundColor

            Rectangle {
                width: parent.width
                height: 1
                color: Material.dividerColor
            }

            ProgressBar {
                objectName: "shareBusy"
                visible: shareState.busy
                indeterminate: true
                width: parent.width
                height: 3
            }

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: 8
                anchors.rightMargin: 16

                ToolButton {
                    objectName: "copyButton"
                    enabled: shareState.hasLink
                    contentItem: ShareIcon { glyph: "content_copy"; opacity: parent.enabled ? 1 : 0.38 }
                    ToolTip.visible: hovered
                    ToolTip.text: Feedback.translate("Copy to clipboard")
                    onClicked: {
                        if (shareState.asksBeforeCopy)
                            warning.open()
                        else
                            shareState.copy()
                    }
                }
                ToolButton {
                    objectName: "shareButton"
                    visible: shareState.canShare
                    enabled: shareState.hasLink
                    contentItem: ShareIcon { glyph: "share"; opacity: parent.enabled ? 1 : 0.38 }
                    ToolTip.visible: hovered
                    ToolTip.text: Feedback.translate("Share")
                    onClicked: shareState.share()
                }
                // The link made, selectable, so it can be read and copied in part.
                TextField {
                    id: linkField
                    objectName: "linkText"
                    visible: shareState.hasLink
                    text: shareState.link
                    readOnly: true
                    selectByMouse: true
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignVCenter
                    onTextChanged: cursorPosition = 0
                }
                Item {
                    visible: !linkField.visible
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "createButton"
                    text: Feedback.translate(shareState.createLabel)
                    enabled: !shareState.busy
                    onClicked: shareState.create()
                }
            }
        }
    }

    ShareLinkWarningDialog {
        id: warning
        parent: Overlay.overlay
        secureSharingPage: shareState.secureSharingPage
        onShareAnyway: shareState.copy()
    }
}
