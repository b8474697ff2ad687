import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Core
import "../about"
import "../feedback"
import "../routes"

// The frame of the pages shown before a storage profile is active: logo and name, the page's
// title, form and footer links in a centred column at most min(width - 70, 450) wide, a button
// back to the profile list when profiles are known, the app bar with its back button when the
// page was opened over another (not when it is the first screen), and the version and legal
// links at the foot.
// It starts the release check, since the browser (its other starter) is not shown here.
Page {
    id: layout

    // title (the page's heading) is the Page's own property.
    default property alias form: formHolder.data
    property alias footerLinks: footerHolder.data
    property string version: "0.0.0"
    readonly property real columnWidth: Core.signInContentWidth(width)

    function rebuilt() { ReleaseCheck.schedule() }

    Component.onCompleted: {
        rebuilt()
        Qt.callLater(function() { layout.version = Core.version })
    }
    Connections {
        target: typeof appSettings !== "undefined" ? appSettings : null
        ignoreUnknownSignals: true
        function onChanged() { layout.rebuilt() }
    }

    header: RouteHeader {
        objectName: "signInAppBar"
        visible: Core.router !== null && Core.router.depth > 1
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 0

            ColumnLayout {
                objectName: "signInContent"
                Layout.preferredWidth: layout.columnWidth
                Layout.maximumWidth: layout.columnWidth
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 40
                spacing: 20

                AboutHeader { logoSize: 48; Layout.alignment: Qt.AlignHCenter }
                Label {
                    objectName: "signInTitle"
                    text: layout.title
                    font.pixelSize: 20
                    // A long title (the forgotten-password screen's) wraps within the column.
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    Layout.fillWidth: true
                }
                ColumnLayout {
                    id: formHolder
                    Layout.fillWidth: true
                    spacing: 12
                }
                ColumnLayout {
                    id: footerHolder
                    Layout.fillWidth: true
                }
            }
        }
    }

    RoundButton {
        objectName: "profilesButton"
        visible: Core.knownProfileCount() > 0
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 16
        contentItem: MaterialIcon { codePoint: 0xE7FB; color: Material.foreground }
        onClicked: Core.router.pushReplacement("/profiles")
    }

    footer: AboutFooter { version: layout.version }
}
