import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// One entry of the grid: a bordered card, highlighted while selected, with the entry's thumbnail
// above its caption and the offline badge near its top-left corner. Selection never shows while a
// destination is being picked.
Item {
    id: tile

    property var listing
    required property string id
    required property string name
    required property string type
    required property bool selected
    required property bool offline
    required property bool cached

    readonly property bool shownSelected: selected && !(listing && listing.picking)

    Rectangle {
        id: card
        objectName: "tileCard"
        anchors.fill: parent
        anchors.margins: 4
        radius: 8
        color: tile.shownSelected ? Qt.alpha(Material.accent, 0.12) : Material.background
        border.width: tile.shownSelected ? 2 : 1
        border.color: tile.shownSelected ? Material.accent : Material.dividerColor

        ColumnLayout {
            anchors.fill: parent
            anchors.margins: 1
            spacing: 0

            EntryThumbnail {
                listing: tile.listing
                entryId: tile.id
                type: tile.type
                size: "big"
                clip: true
                Layout.fillWidth: true
                Layout.fillHeight: true
            }

            EntryGridTileCaption {
                listing: tile.listing
                entryId: tile.id
                name: tile.name
                selected: tile.shownSelected
                cached: tile.cached
                Layout.fillWidth: true
            }
        }

        MouseArea {
            // Below the caption's controls, which take their own taps.
            z: -1
            anchors.fill: parent
            onClicked: mouse => tile.listing.tap(tile.id, mouse.modifiers, false)
            onPressAndHold: tile.listing.longPress(tile.id)
        }

        OfflineBadge {
            objectName: "offlineBadge"
            offline: tile.offline
            x: 8
            y: 8
        }
    }
}
