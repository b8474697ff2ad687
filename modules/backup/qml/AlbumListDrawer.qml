import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import "qrc:/qml/core/feedback"

// The album screen's end drawer: an empty row, the "Albums" heading, then one row per device
// album (name and count, with an icon of its media kind). chosen(id) tells which row was tapped.
Pane {
    id: list
    objectName: "albumListDrawer"
    padding: 0

    // The album state's albums: maps of id, label and kind.
    property var albums: []

    signal chosen(string id)

    function kindGlyph(kind) {
        switch (kind) {
        case "video": return 0xE04B   // videocam
        case "image": return 0xE3F4   // image
        case "audio": return 0xE3A1   // audiotrack
        default: return 0
        }
    }

    ListView {
        anchors.fill: parent
        clip: true
        model: list.albums
        ScrollBar.vertical: ScrollBar {}

        header: Column {
            width: ListView.view.width
            ItemDelegate { width: parent.width; enabled: false }
            ItemDelegate {
                width: parent.width
                enabled: false
                contentItem: Label {
                    objectName: "albumsHeading"
                    text: "Albums"
                    font.bold: true
                }
            }
        }

        delegate: ItemDelegate {
            required property var modelData
            required property int index
            objectName: "albumRow_" + index
            width: ListView.view.width
            text: modelData.label
            onClicked: list.chosen(modelData.id)
            contentItem: RowLayout {
                spacing: 16
                MaterialIcon {
                    objectName: "albumKindIcon"
                    visible: codePoint !== 0
                    codePoint: list.kindGlyph(modelData.kind)
                    color: Material.foreground
                }
                Label {
                    objectName: "albumLabel"
                    text: modelData.label
                    elide: Label.ElideRight
                    Layout.fillWidth: true
                }
            }
        }
    }
}
