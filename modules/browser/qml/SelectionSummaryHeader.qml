import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// The top of the entry menu: one entry's small file-type icon and name, or ":count Items".
RowLayout {
    id: header
    objectName: "selectionSummaryHeader"

    // {count, name, icon, iconSize, text} (SelectionSummary).
    property var summary: ({})
    readonly property bool single: summary.count === 1

    spacing: 16

    Image {
        objectName: "summaryIcon"
        visible: header.single
        source: header.single ? header.summary.icon : ""
        sourceSize: Qt.size(header.summary.iconSize || 0, header.summary.iconSize || 0)
        Layout.preferredWidth: header.summary.iconSize || 0
        Layout.preferredHeight: header.summary.iconSize || 0
    }
    Label {
        objectName: "summaryText"
        // The add-content sheet has no selection: its summary is empty until one is given.
        text: (header.single ? header.summary.name : header.summary.text) || ""
        font.bold: true
        elide: Label.ElideMiddle
        Layout.fillWidth: true
    }
}
