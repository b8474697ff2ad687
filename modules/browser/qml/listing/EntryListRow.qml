import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One entry of the list: its small thumbnail, name, subtitle and trailing control; drawn
// selected while selected, never while a destination is being picked.
Item {
    id: row

    property var listing
    required property string id
    required property string name
    required property string type
    required property string subtitle
    required property string parentPath
    required property bool selected
    required property bool offline
    required property bool cached

    readonly property bool shownSelected: selected && !(listing && listing.picking)

    implicitHeight: Math.max(56, content.implicitHeight + 16)

    Rectangle {
        objectName: "rowBackground"
        anchors.fill: parent
        color: row.shownSelected ? Qt.alpha(Material.accent, 0.12)
                                 : tapArea.containsMouse ? Qt.alpha(Material.foreground, 0.04) : "transparent"
    }

    MouseArea {
        id: tapArea
        anchors.fill: parent
        hoverEnabled: true
        onClicked: mouse => row.listing.tap(row.id, mouse.modifiers, true)
        onPressAndHold: row.listing.longPress(row.id)
    }

    RowLayout {
        id: content
        anchors.fill: parent
        anchors.leftMargin: 16
        anchors.rightMargin: 8
        spacing: 16

        EntryThumbnail {
            listing: row.listing
            entryId: row.id
            type: row.type
            size: "small"
            clip: true
            Layout.preferredWidth: 40
            Layout.preferredHeight: 40
        }

        ColumnLayout {
            spacing: 2
            Layout.fillWidth: true

            EntryNameText {
                listing: row.listing
                name: row.name
                font.pixelSize: 16
                Layout.fillWidth: true
            }

            EntrySubtitle {
                parentPath: row.parentPath
                detail: row.subtitle
                offline: row.offline
                Layout.fillWidth: true
            }
        }

        EntryTrailingControl {
            listing: row.listing
            entryId: row.id
            selected: row.shownSelected
            cached: row.cached
        }
    }
}
