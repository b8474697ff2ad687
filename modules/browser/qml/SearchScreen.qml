import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Browser
import Tessary.Feedback
import Tessary.Core
import "qrc:/qml/core/feedback"
import "listing"
import "search"

// The search screen of the route "search": the search field in the app bar, the index's rebuild
// button (or its indicator while it runs), and as body the type picker or the results.
Page {
    id: screen
    property var route
    property var arguments
    readonly property SearchScreenState state: searchState
    readonly property SearchScreenState searchState: browserScreens.searchState(screen)
    readonly property alias field: searchField
    // Whether the index prompt has run (once, after the first frame).
    property bool prompted: false

    readonly property var appServices: typeof services !== "undefined" ? services : null

    Component.onCompleted: {
        searchState.open()
        searchField.forceActiveFocus()
    }

    // The prompt waits for the screen to be up: the first frame the window draws of it.
    Connections {
        id: firstFrame
        target: screen.Window.window
        function onAfterAnimating() {
            firstFrame.enabled = false
            promptLater.start()
        }
    }
    Timer {
        id: promptLater
        interval: 0
        onTriggered: {
            searchState.prompt()
            screen.prompted = true
        }
    }

    // The app's page calls this as its page becomes the top one: back from a folder or a preview
    // opened from the results, the search's location returns.
    function pageActivated() { searchState.reopen() }

    header: ToolBar {
        Material.background: Material.theme === Material.Dark ? Core.palette(true)["background-alt"] : Material.primary
        Material.foreground: Material.theme === Material.Dark ? Core.palette(true)["text-main"] : Core.palette(false)["on-primary"]

        RowLayout {
            anchors.fill: parent
            spacing: 0

            ToolButton {
                objectName: "backButton"
                visible: Core.router !== null && Core.router.depth > 1
                contentItem: MaterialIcon { codePoint: 0xE5C4; color: Material.foreground }
                onClicked: Core.router.pop()
            }

            TextField {
                id: searchField
                objectName: "searchField"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.leftMargin: 16
                topPadding: 0
                bottomPadding: 0
                verticalAlignment: TextInput.AlignVCenter
                placeholderText: Feedback.translate(searchState.fieldHint)
                placeholderTextColor: Qt.rgba(Material.foreground.r, Material.foreground.g, Material.foreground.b, 0.6)
                color: Material.foreground
                Material.accent: Material.foreground
                background: null
                selectByMouse: true
                focus: true
                inputMethodHints: Qt.ImhNoPredictiveText
                EnterKey.type: Qt.EnterKeySearch
                onTextChanged: searchState.edit(text)
                onAccepted: searchState.submit(text)
            }

            ToolButton {
                objectName: "clearButton"
                visible: searchState.hasQuery
                contentItem: MaterialIcon { codePoint: 0xE5CD; color: Material.foreground }
                ToolTip.visible: hovered
                ToolTip.text: Feedback.translate("Clear")
                onClicked: {
                    searchState.clearQuery()
                    searchField.clear()
                }
            }

            RebuildIndicator {
                objectName: "rebuildIndicator"
                visible: searchState.rebuilding
                apple: searchState.appleSpinner
                Layout.preferredWidth: 22
                Layout.preferredHeight: 22
                Layout.leftMargin: 13
                Layout.rightMargin: 10
            }

            ToolButton {
                objectName: "rebuildButton"
                visible: !searchState.rebuilding
                contentItem: MaterialIcon { codePoint: refreshGlyph; color: Material.foreground }
                ToolTip.visible: hovered
                ToolTip.text: Feedback.translate("Rebuild search index")
                onClicked: searchState.rebuild()
            }
        }
    }

    FileTypePicker {
        objectName: "fileTypePicker"
        anchors.fill: parent
        visible: searchState.showsPicker
        fileTypes: searchState.fileTypes
        onPicked: (kind) => {
            searchState.pickType(kind)
            searchField.focus = false
        }
    }

    ColumnLayout {
        anchors.fill: parent
        visible: !searchState.showsPicker
        spacing: 0

        Chip {
            objectName: "selectedTypeChip"
            visible: searchState.type !== ""
            text: searchState.type
            iconSource: searchState.typeIcon
            iconSize: 17
            deletable: true
            Layout.margins: 8
            onDeleted: searchState.clearType()
        }

        FileListBody {
            objectName: "searchResults"
            Layout.fillWidth: true
            Layout.fillHeight: true
            services: screen.appServices
        }
    }
}
