import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Feedback
import Tessary.Core
import "../share"

// The preview's app bar, in the theme's bar colours: the back button of a pushed page, the title
// "Preview", and the screen's open-with-system-application and entry menu buttons.
ToolBar {
    id: bar
    objectName: "previewAppBar"

    // The preview screen's state (FilePreviewScreenState); without one only the title shows.
    property var screenState: null

    Material.background: Material.theme === Material.Dark ? Core.palette(true)["background-alt"] : Material.primary
    Material.foreground: Material.theme === Material.Dark ? Core.palette(true)["text-main"] : Core.palette(false)["on-primary"]

    RowLayout {
        anchors.fill: parent
        ToolButton {
            objectName: "backButton"
            visible: Core.router !== null && Core.router.depth > 1
            focusPolicy: Qt.NoFocus
            contentItem: ShareIcon { glyph: "arrow_back" }
            onClicked: Core.back()
        }
        Label {
            objectName: "previewTitle"
            text: Feedback.translate("Preview")
            font.pixelSize: 20
            elide: Label.ElideRight
            Layout.leftMargin: 16
            Layout.fillWidth: true
        }
        ToolButton {
            objectName: "openButton"
            visible: bar.screenState !== null && bar.screenState.showsOpenButton
            focusPolicy: Qt.NoFocus
            contentItem: ShareIcon { glyph: "open_in_new" }
            onClicked: bar.screenState.openInSystemApp()
        }
        ToolButton {
            objectName: "entryMenuButton"
            visible: bar.screenState !== null
            focusPolicy: Qt.NoFocus
            contentItem: ShareIcon { glyph: "more_vert" }
            onClicked: bar.screenState.showActions()
        }
    }
}
