import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

// The content of the entry menu's sheet: the summary of the entries, a thin line, one row per
// action (icon and translated label) and a small gap.
ColumnLayout {
    id: content
    objectName: "entryMenuSheet"

    // Each row: action (the DriveContextAction value), name, icon, label, iconColor (a colour, or
    // undefined for the theme's).
    property var rows: []
    // SelectionSummary's fields; without them (menus of other actions) there is no header.
    property var summary: ({})

    signal chosen(var row)

    spacing: 0

    SelectionSummaryHeader {
        visible: content.summary.count !== undefined
        summary: content.summary
        Layout.fillWidth: true
        Layout.leftMargin: 16
        Layout.rightMargin: 16
        Layout.topMargin: 16
        Layout.bottomMargin: 12
    }
    Rectangle {
        objectName: "summaryDivider"
        visible: content.summary.count !== undefined
        color: Material.dividerColor
        Layout.fillWidth: true
        Layout.preferredHeight: 1
    }

    Repeater {
        model: content.rows

        ItemDelegate {
            required property var modelData
            objectName: "entryAction_" + modelData.name
            Layout.fillWidth: true
            text: modelData.label
            onClicked: content.chosen(modelData)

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
