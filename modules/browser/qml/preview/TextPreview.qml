import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tessary.Browser
import "../share"
import "../listing"

// The text viewer and editor. It brings its own frame: the title "Preview", the screen's actions
// (given as `actions`) and the Edit/Save button.
Page {
    id: view
    property var entry: ({})
    // The preview screen's state (FilePreviewScreenState), for its app-bar buttons: open with
    // the system application and the entry menu.
    property var screenState: null
    readonly property alias state: textState

    readonly property var appServices: typeof services !== "undefined" ? services : null

    TextPreviewState {
        id: textState
        services: view.appServices
        entry: view.entry
        // After the screen has handed over the entry (its Loader sets it once the view is made).
        Component.onCompleted: Qt.callLater(() => textState.start())
    }

    header: ToolBar {
        Label {
            objectName: "previewTitle"
            anchors.verticalCenter: parent.verticalCenter
            x: 16
            text: qsTr("Preview")
            font.pixelSize: 20
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: view.screenState !== null
            ToolButton {
                objectName: "openButton"
                visible: view.screenState !== null && view.screenState.showsOpenButton
                focusPolicy: Qt.NoFocus
                contentItem: ShareIcon { glyph: "open_in_new"; font.pixelSize: 24 }
                onClicked: view.screenState.openInSystemApp()
            }
            ToolButton {
                objectName: "entryMenuButton"
                focusPolicy: Qt.NoFocus
                contentItem: ShareIcon { glyph: "more_vert"; font.pixelSize: 24 }
                onClicked: view.screenState.showActions()
            }
        }
    }

    ListingSpinner {
        objectName: "textLoading"
        anchors.centerIn: parent
        visible: textState.loading
        apple: textState.appleSpinner
    }

    PreviewUnavailableView {
        objectName: "textUnavailable"
        anchors.fill: parent
        visible: !textState.loading && textState.errorText !== ""
        entry: view.entry
        message: textState.errorText
    }

    ScrollView {
        objectName: "textScroll"
        anchors.fill: parent
        visible: !textState.loading && textState.errorText === ""

        TextArea {
            objectName: "textBody"
            readOnly: !textState.editing
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            textFormat: TextEdit.PlainText
            font.pixelSize: 14
            color: Material.theme === Material.Dark ? "white" : "black"
            background: null
            padding: 16
            text: textState.text
            onTextChanged: if (textState.editing) textState.text = text
        }
    }

    RoundButton {
        objectName: "editSaveButton"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        visible: textState.showsEditButton
        enabled: !textState.loading
        highlighted: true
        radius: 16
        padding: 16
        text: textState.editing ? qsTr("Save") : qsTr("Edit")
        contentItem: Row {
            spacing: 8
            Label {
                text: textState.editing ? "save" : "edit"
                font.family: "Material Icons"
                font.pixelSize: 20
                color: "white"
            }
            Label {
                text: parent.parent.text
                anchors.verticalCenter: parent.verticalCenter
                color: "white"
                font.pixelSize: 15
            }
        }
        onClicked: textState.pressButton()
    }
}
