import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Feedback
import Tessary.Core
import Tessary.Sync
import "qrc:/qml/core/feedback"
import "qrc:/qml/core/pickers"

// The sync folders screen: the folder pairs with their state and actions, and the add-pair
// dialogs. The app's frame around it supplies the drawer and the bottom navigation.
Page {
    id: screen
    property var route
    property var arguments
    readonly property bool appFrame: true
    readonly property SyncScreenState state: syncState
    readonly property SyncScreenState syncState: syncScreens.foldersState(screen)
    readonly property alias folderDialog: folderDialog
    // The folder the add-pair flow continues with, by default from the system's chooser; tests
    // answer it themselves: function(done) calling done(path), or done("") for none.
    property var chooseFolder: function(done) {
        folderDialog.done = done
        folderDialog.openOn(screen)
    }

    Connections {
        target: screen.syncState
        function onAdded() { remoteDialog.close() }
    }

    Component.onCompleted: {
        syncState.open()
        // After the first frame, so the warning opens over the screen rather than before it.
        Qt.callLater(syncState.showWarning)
    }

    function showAddSyncPairWizard() {
        modeDialog.open()
    }

    header: ToolBar {
        Material.background: Material.theme === Material.Dark ? Core.palette(true)["background-alt"] : Material.primary
        Material.foreground: Material.theme === Material.Dark ? Core.palette(true)["text-main"] : Core.palette(false)["on-primary"]

        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                visible: Core.router && Core.router.depth > 1
                contentItem: MaterialIcon { codePoint: 0xE5C4; color: Material.foreground }
                onClicked: Core.router.pop()
            }
            Label {
                text: Feedback.translate("Sync folders")
                font.pixelSize: 20
                elide: Label.ElideRight
                Layout.leftMargin: 16
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "addPairButton"
                contentItem: MaterialIcon { codePoint: 0xE145; color: Material.foreground }
                // Room for the drawer's menu button at the end of the bar.
                Layout.rightMargin: 48
                onClicked: screen.showAddSyncPairWizard()
            }
        }
    }

    BusyIndicator {
        objectName: "syncFoldersLoading"
        anchors.centerIn: parent
        visible: syncState.loading
        running: visible
    }

    ListView {
        id: list
        objectName: "scrollControllerSyncSettings"
        anchors.fill: parent
        visible: !syncState.loading
        clip: true
        model: syncState.folders
        delegate: SyncFolderTile {
            required property var modelData
            required property int index
            objectName: "syncFolderTile_" + index
            width: list.width
            folder: modelData
            runningKeys: syncState.runningKeys
            onToggleRequested: syncState.toggle(index)
            onDeleteRequested: syncState.remove(index)
        }
        ScrollBar.vertical: ScrollBar {}
    }

    Dialog {
        id: modeDialog
        objectName: "selectModeDialog"
        title: Feedback.translate("Select sync mode")
        modal: true
        Overlay.modal: Scrim {}
        anchors.centerIn: parent
        width: Math.min(screen.width * 0.9, 420)

        SyncModeDropdown {
            width: modeDialog.availableWidth
            labels: syncState.modeLabels
            selectedIndex: syncState.selectedModeIndex
            onChosen: index => syncState.selectMode(index)
        }

        footer: DialogButtonBox {
            Button {
                objectName: "modeClose"
                text: Feedback.translate("Close")
                flat: true
                onClicked: modeDialog.close()
            }
            Button {
                objectName: "modeContinue"
                text: Feedback.translate("Continue")
                flat: true
                onClicked: {
                    modeDialog.close()
                    screen.chooseFolder(function(path) {
                        if (path === "")
                            return
                        remoteDialog.localPath = path
                        remoteDialog.open()
                    })
                }
            }
        }
    }

    LocalFolderDialog {
        id: folderDialog
        property var done
        onAccepted: done(decodeURIComponent(selectedFolder.toString().replace(/^file:\/\//, "")))
        onRejected: done("")
    }

    Dialog {
        id: remoteDialog
        objectName: "remoteLocationDialog"
        property string localPath
        property string validation
        // The screen's form values; the field's text is saved under "remotePath".
        property var formValues: ({})
        title: Feedback.translate("Provide remote location")
        modal: true
        Overlay.modal: Scrim {}
        anchors.centerIn: parent
        width: Math.min(screen.width * 0.9, 420)

        onOpened: {
            validation = ""
            remoteField.text = ""
            remoteField.forceActiveFocus()
        }

        function finish() {
            validation = syncState.remoteLocationError(remoteField.text)
            if (validation !== "")
                return
            formValues["remotePath"] = remoteField.text
            syncState.addPair(localPath, formValues["remotePath"])
        }

        ColumnLayout {
            width: remoteDialog.availableWidth
            TextField {
                id: remoteField
                objectName: "remoteLocationField"
                placeholderText: Feedback.translate("E.g. Folder/Subfolder")
                Layout.fillWidth: true
                onAccepted: remoteDialog.finish()
            }
            Label {
                objectName: "remoteLocationError"
                text: remoteDialog.validation
                visible: text !== ""
                color: Material.color(Material.Red)
                wrapMode: Text.Wrap
                Layout.fillWidth: true
            }
        }

        footer: DialogButtonBox {
            Button {
                objectName: "remoteClose"
                text: Feedback.translate("Close")
                flat: true
                onClicked: remoteDialog.close()
            }
            Button {
                objectName: "remoteFinish"
                text: Feedback.translate("Finish")
                flat: true
                onClicked: remoteDialog.finish()
            }
        }
    }
}
