import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Browser
import Tessary.Feedback
import Tessary.Core
import "qrc:/qml/core/feedback"
import "listing"

// The versions screen of the route "versions": every stored version and delete marker of one
// object key, newest first, each with a menu of what can be done with it. The list is loaded
// once, when the screen opens. The app's frame supplies the drawer and the bottom navigation.
Page {
    id: screen
    property var route
    property var arguments
    readonly property bool appFrame: true
    readonly property VersionsScreenState state: versionsState
    readonly property VersionsScreenState versionsState: browserScreens.versionsState(screen)

    // Material green, and its accent on the dark theme: the latest version's icons.
    readonly property color latestColor: Material.theme === Material.Dark ? "#69F0AE" : "#4CAF50"

    Component.onCompleted: versionsState.load(screen.arguments ? screen.arguments.path : "")

    header: ToolBar {
        Material.background: Material.theme === Material.Dark ? Core.palette(true)["background-alt"] : Material.primary
        Material.foreground: Material.theme === Material.Dark ? Core.palette(true)["text-main"] : Core.palette(false)["on-primary"]

        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                visible: Core.router !== null && Core.router.depth > 1
                contentItem: MaterialIcon { codePoint: 0xE5C4; color: Material.foreground }
                onClicked: Core.router.pop()
            }
            Label {
                objectName: "versionsTitle"
                text: versionsState.title
                font.pixelSize: 20
                elide: Label.ElideRight
                Layout.leftMargin: 16
                Layout.fillWidth: true
            }
        }
    }

    ListingErrorView {
        objectName: "versionsError"
        anchors.fill: parent
        visible: versionsState.hasError
        listing: versionsState
    }

    ListingSpinner {
        objectName: "versionsSpinner"
        anchors.centerIn: parent
        visible: !versionsState.hasError && versionsState.loading
        apple: versionsState.appleSpinner
    }

    ListView {
        id: list
        objectName: "scrollControllerVersion"
        anchors.fill: parent
        visible: !versionsState.hasError && !versionsState.loading
        clip: true
        model: versionsState.versions
        ScrollBar.vertical: ScrollBar {}

        delegate: ItemDelegate {
            required property var modelData
            required property int index
            objectName: "versionTile_" + index
            width: ListView.view.width
            onClicked: versionsState.showActions(index)

            contentItem: RowLayout {
                spacing: 16
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Label {
                        objectName: "versionTitle"
                        text: modelData.title
                        font.pixelSize: 16
                        elide: Label.ElideRight
                        Layout.fillWidth: true
                    }
                    Label {
                        objectName: "versionSubtitle"
                        text: Feedback.translate(modelData.subtitle)
                        font.pixelSize: 14
                        opacity: 0.7
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
                ToolButton {
                    objectName: "versionMore"
                    readonly property color iconColor: modelData.latest ? screen.latestColor : Material.foreground
                    contentItem: Text {
                        text: "more_vert"
                        font.family: "Material Icons"
                        font.pixelSize: 24
                        color: parent.iconColor
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: versionsState.showActions(index)
                }
            }
        }
    }
}
