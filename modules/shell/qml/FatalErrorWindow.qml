import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// Shown when start-up fails: the app cannot go on, so the user sees why instead of a process
// without a window. Closing it ends the process.
ApplicationWindow {
    id: window
    required property string message

    title: "Tessary could not start"
    width: 520
    height: 240
    minimumWidth: 360
    minimumHeight: 180
    visible: true

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        Label {
            text: "Tessary could not start"
            font.pixelSize: 20
            font.bold: true
        }
        Label {
            objectName: "fatalErrorMessage"
            text: window.message
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
        Button {
            text: "Close"
            Layout.alignment: Qt.AlignRight
            onClicked: window.close()
        }
    }
}
