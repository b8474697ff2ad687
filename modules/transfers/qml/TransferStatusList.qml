import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessary.Transfers
import "qrc:/qml/core/feedback"

// The page of one tab: its transfers in sections by kind, or the empty view.
Item {
    id: page

    property int tab
    readonly property TransferListModel model: transfers
    readonly property TransferListModel transfers: transfersScreens.listModel(page)

    Binding {
        target: page.transfers
        property: "tab"
        value: page.tab
    }

    ErrorView {
        objectName: "noTransfersView"
        visible: transfers.count === 0
        anchors.fill: parent
        anchors.margins: 16
        title: "No file transfers"
        message: "Relevant transfers will appear here"
        iconSource: "qrc:/qml/transfers/icons/transfer-files.svg"
    }

    ListView {
        objectName: "transferList"
        visible: transfers.count > 0
        anchors.fill: parent
        clip: true
        model: transfers
        section.property: "section"
        section.delegate: Label {
            required property string section
            objectName: "sectionTitle_" + section
            text: section
            font.pixelSize: 16
            leftPadding: 20
            topPadding: 15
            bottomPadding: 4
        }
        delegate: TransferListTile { listModel: transfers }
        ScrollBar.vertical: ScrollBar {}
    }
}
