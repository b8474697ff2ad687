import QtQuick
import QtQuick.Controls

// The modes the add-pair dialog offers, by label, showing the selected one.
ComboBox {
    id: dropdown
    objectName: "syncModeDropdown"
    property var labels: []
    property int selectedIndex: -1
    signal chosen(int index)

    model: labels
    currentIndex: selectedIndex
    onActivated: index => chosen(index)
    delegate: ItemDelegate {
        required property var modelData
        required property int index
        width: dropdown.width
        text: modelData
        highlighted: dropdown.highlightedIndex === index
    }
}
