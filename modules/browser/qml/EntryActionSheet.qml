import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "qrc:/qml/core/feedback"

// The entry menu: a modal bottom sheet of one row per action (chooseEntryAction builds it and
// waits for reply). A tap answers with the row's action as the sheet starts to close, so the
// action runs on the screen below; closing it any other way answers dismissed.
Drawer {
    id: sheet
    objectName: "entryActionSheet"
    // Each row: action (the DriveContextAction value), name, icon, label (translated), iconColor
    // (a colour, or undefined for the theme's).
    property var rows: []
    property var reply
    property bool answered: false

    function choose(row) {
        if (answered)
            return
        answered = true
        close()
        reply.choose(row.action)
    }

    edge: Qt.BottomEdge
    modal: true
    Overlay.modal: Scrim {}
    width: parent ? parent.width : 400
    height: column.implicitHeight

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        Repeater {
            model: sheet.rows

            ItemDelegate {
                required property var modelData
                objectName: "entryAction_" + modelData.name
                Layout.fillWidth: true
                text: modelData.label
                onClicked: sheet.choose(modelData)

                contentItem: RowLayout {
                    spacing: 32
                    Text {
                        text: modelData.icon
                        font.family: "Material Icons"
                        font.pixelSize: 24
                        color: modelData.iconColor ? modelData.iconColor : Material.foreground
                    }
                    Label {
                        text: modelData.label
                        elide: Label.ElideRight
                        Layout.fillWidth: true
                    }
                }
            }
        }

        // The gap below the last row.
        Item { implicitHeight: 8 }
    }

    onClosed: {
        if (!answered && reply)
            reply.dismiss()
    }
}
