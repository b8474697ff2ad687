import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessary.Core

// The logo, the product name in bold and the beta tag, in a centred row.
RowLayout {
    property int logoSize: 42
    spacing: 10

    Image {
        source: "logo.svg"
        sourceSize: Qt.size(logoSize, logoSize)
        Layout.preferredWidth: logoSize
        Layout.preferredHeight: logoSize
    }
    Label {
        objectName: "productName"
        text: "Tessary"
        font.bold: true
        font.pixelSize: 24
    }
    Label {
        objectName: "betaTag"
        text: Core.betaTag
        font.pixelSize: 16
        visible: text !== ""
        opacity: 0.7
    }
}
