import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tessary.Feedback

// What the search offers before anything is searched: a chip per kind of file, which filters the
// whole bucket by that kind.
Flickable {
    id: picker

    // {kind, label, icon} in the order shown.
    property var fileTypes: []

    signal picked(string kind)

    contentHeight: column.implicitHeight + 32
    clip: true

    Column {
        id: column
        x: 16
        y: 16
        width: picker.width - 32
        spacing: 12

        Label {
            objectName: "fileTypesHeading"
            text: Feedback.translate("File types")
            font.pixelSize: 20
            font.weight: Font.Medium
        }

        Flow {
            width: parent.width
            spacing: 8

            Repeater {
                model: picker.fileTypes
                Chip {
                    required property var modelData
                    objectName: "typeChip_" + modelData.kind
                    text: Feedback.translate(modelData.label)
                    iconSource: modelData.icon
                    iconSize: 26
                    onClicked: picker.picked(modelData.kind)
                }
            }
        }
    }
}
