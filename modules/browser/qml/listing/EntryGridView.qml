import QtQuick
import QtQuick.Controls

// The entries as a grid of square tiles, built as they scroll into view; the column count
// follows the window's width.
GridView {
    id: view

    property var listing

    readonly property int columns: listing ? listing.gridColumns(Window.width) : 2

    model: listing ? listing.entries : null
    clip: true
    cellWidth: Math.floor(width / columns)
    cellHeight: cellWidth
    ScrollBar.vertical: ScrollBar {}

    delegate: EntryGridTile {
        width: GridView.view.cellWidth
        height: GridView.view.cellHeight
        listing: view.listing
    }

    footer: LoadMoreIndicator {
        width: view.width
        listing: view.listing
    }

    // Reported after the current change: a next page may start at once and change the footer.
    onContentYChanged: Qt.callLater(reportScroll)
    onContentHeightChanged: Qt.callLater(reportScroll)
    function reportScroll() {
        if (listing)
            listing.scrolled(contentHeight - contentY - height)
    }

    Connections {
        target: view.listing
        function onScrollToTopRequested() { view.positionViewAtBeginning() }
    }
}
