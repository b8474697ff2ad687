import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Browser
import Tessary.Feedback
import Tessary.Core
import "appbar"
import "listing"
import "picker"

// One page of the move/copy destination picker: a folder (the bucket root on the first page) with
// the new-folder button, and "MOVE HERE" and "COPY HERE" at the bottom. Folders tapped in it open
// as further picker pages. No drawer and no bottom navigation. Like the browser screens, the page
// opens its own location when first shown and again when it is back on top.
Page {
    id: screen
    objectName: "DestinationPickerScreen"

    property var route
    property var arguments

    readonly property bool appFrame: false
    readonly property bool appDrawer: false
    readonly property alias screenState: screenState
    readonly property alias pickerState: pickerState
    readonly property alias body: listBody

    readonly property var appServices: typeof services !== "undefined" ? services : null

    function pageActivated() { screenState.reopen() }
    function pageDeactivating() { screenState.keepLocation() }

    BrowserScreenState {
        id: screenState
        screen: "picker"
        services: screen.appServices
    }
    DestinationPickerScreenState {
        id: pickerState
        services: screen.appServices
    }

    header: ToolBar {
        objectName: "pickerAppBar"
        Material.background: Material.theme === Material.Dark ? Core.palette(true)["background-alt"] : Material.primary
        Material.foreground: Material.theme === Material.Dark ? Core.palette(true)["text-main"] : Core.palette(false)["on-primary"]

        RowLayout {
            anchors.fill: parent
            spacing: 0

            AppBarIcon {
                objectName: "backButton"
                glyph: "arrow_back"
                tooltip: Feedback.translate("Back")
                onClicked: Core.router.pop()
            }
            PickerTitle {
                title: pickerState.title
                subtitle: pickerState.subtitle
                Layout.leftMargin: 16
                Layout.fillWidth: true
            }
            AppBarIcon {
                objectName: "newFolderButton"
                glyph: "create_new_folder"
                tooltip: Feedback.translate("New folder")
                onClicked: pickerState.createFolder()
            }
        }
    }

    FileListBody {
        id: listBody
        anchors.fill: parent
        services: screen.appServices
    }

    footer: ToolBar {
        objectName: "pickerFooter"
        Material.background: Material.theme === Material.Dark ? Core.palette(true)["background-alt"] : "white"

        RowLayout {
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            PickerActionButton {
                pickerState: pickerState
                moveType: "move"
            }
            PickerActionButton {
                visible: !pickerState.hideCopy
                pickerState: pickerState
                moveType: "copy"
            }
            // Holds the second place while copying is not offered.
            Label {
                objectName: "copyHerePlace"
                visible: pickerState.hideCopy
                text: ""
            }
        }
    }

    Component.onCompleted: {
        if (appServices)
            screenState.show(screen.arguments || {})
    }
}
