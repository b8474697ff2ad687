import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

// A footer line of the account screens: a question and the flat button that answers it.
RowLayout {
    id: row
    property string question
    property alias link: button
    Layout.fillWidth: true

    Item { Layout.fillWidth: true }
    Label { text: row.question }
    Button {
        id: button
        flat: true
    }
    Item { Layout.fillWidth: true }
}
