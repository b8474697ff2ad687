import QtQuick
import QtQuick.Controls
import QtQuick.Pdf
import QtQuick.Window
import Tessary.Browser

// The PDF view: the not-available view until a document has opened, then its pages side by side,
// swiped horizontally one page at a time.
Item {
    id: view
    property var entry: ({})
    readonly property alias state: pdfState
    readonly property bool opened: pdfDocument.status === PdfDocument.Ready && pdfDocument.pageCount > 0

    readonly property var appServices: typeof services !== "undefined" ? services : null

    PdfPreviewState {
        id: pdfState
        services: view.appServices
        entry: view.entry
    }

    // Loads after the first frame, so the screen shows before the download starts.
    Timer {
        interval: 0
        running: true
        onTriggered: pdfState.start()
    }

    PdfDocument {
        id: pdfDocument
        source: pdfState.source
    }

    PreviewUnavailableView {
        objectName: "pdfUnavailable"
        anchors.fill: parent
        visible: !view.opened
        entry: view.entry
    }

    ListView {
        id: pages
        objectName: "pdfPages"
        anchors.fill: parent
        visible: view.opened
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: view.opened ? pdfDocument.pageCount : 0

        delegate: Rectangle {
            required property int index
            width: pages.width
            height: pages.height
            color: "#e0e0e0"

            // Pages are transparent: the paper behind the drawn page.
            Rectangle {
                anchors.centerIn: page
                width: page.paintedWidth
                height: page.paintedHeight
                color: "white"
            }

            PdfPageImage {
                id: page
                objectName: "pdfPage" + index
                anchors.fill: parent
                anchors.margins: 8
                document: pdfDocument
                currentFrame: index
                fillMode: Image.PreserveAspectFit
                sourceSize.width: width * Screen.devicePixelRatio
                asynchronous: true
            }
        }
    }
}
