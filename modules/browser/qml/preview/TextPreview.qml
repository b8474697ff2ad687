import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tessary.Browser
import "../listing"

// The text viewer and editor. It brings its own frame: the preview's app bar with the screen's
// actions, and the Edit/Save button.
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

    header: PreviewAppBar {
        screenState: view.screenState
    }

    // The back action asks before unsaved changes are lost; leave() runs once the view may go.
    property var pendingLeave: null
    function requestLeave(leave) {
        if (!textState.unsaved) {
            leave()
            return
        }
        pendingLeave = leave
        textState.confirmLeave()
    }
    Connections {
        target: textState
        function onLeaveConfirmed() {
            const leave = view.pendingLeave
            view.pendingLeave = null
            if (leave)
                leave()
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
