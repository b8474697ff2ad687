import QtQuick
import QtQuick.Layouts

// The tile's caption: the name taking the free width, then the trailing control.
RowLayout {
    property var listing
    property string entryId
    property string name
    property bool selected: false
    property bool cached: false

    spacing: 0

    EntryNameText {
        listing: parent.listing
        name: parent.name
        leftPadding: 8
        Layout.fillWidth: true
    }

    EntryTrailingControl {
        listing: parent.listing
        entryId: parent.entryId
        selected: parent.selected
        cached: parent.cached
    }
}
