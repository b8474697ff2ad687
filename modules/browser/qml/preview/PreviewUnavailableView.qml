import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Feedback

// A card saying that the entry has no preview, or the failure message a view gives: the entry's
// small file-type icon (only without a message) and name, then the message.
Item {
    id: view
    property var entry: ({})
    property string message: ""

    readonly property string shownMessage: message !== "" ? message
        : Feedback.translate(entry.type === "folder" ? "Folder preview not available" : "File preview not available")

    Pane {
        objectName: "unavailableCard"
        anchors.centerIn: parent
        width: Math.max(100, Math.min(300, view.width - 32))
        Material.elevation: 2
        padding: 16

        ColumnLayout {
            width: parent.width
            spacing: 10

            RowLayout {
                spacing: 5
                Layout.fillWidth: true
                Image {
                    objectName: "unavailableIcon"
                    visible: view.message === ""
                    source: view.entry.iconSource || ""
                    sourceSize: Qt.size(view.entry.iconDimension || 26, view.entry.iconDimension || 26)
                    Layout.preferredWidth: view.entry.iconDimension || 26
                    Layout.preferredHeight: view.entry.iconDimension || 26
                    fillMode: Image.PreserveAspectFit
                }
                Label {
                    objectName: "unavailableName"
                    text: view.entry.name || ""
                    elide: Label.ElideMiddle
                    Layout.fillWidth: true
                }
            }
            Label {
                objectName: "unavailableMessage"
                text: view.shownMessage
                wrapMode: Label.Wrap
                Layout.fillWidth: true
            }
        }
    }
}
