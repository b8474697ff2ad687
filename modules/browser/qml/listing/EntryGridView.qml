import QtQuick
import QtQuick.Controls

// The entries as a grid of square tiles, built as they scroll into view; the column count
// follows the window's width.
GridView {
    id: view

    property var listing
    // Scrolls with the entries at their top (the listing's toolbar).
    property Component toolbar: null
    // How far the list is pulled down past its top before letting go reloads it.
    readonly property real pullToRefreshDistance: 72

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

    header: toolbar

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

    onDragEnded: {
        if (listing && verticalOvershoot < -pullToRefreshDistance)
            listing.retry()
    }

    // Drawn over the view, not in its content: it stays at the top while the entries move down.
    PullRefreshIndicator {
        objectName: "pullRefreshIndicator"
        parent: view
        anchors.horizontalCenter: parent.horizontalCenter
        z: 1
        pull: Math.max(0, -view.verticalOvershoot)
        distance: view.pullToRefreshDistance
    }

    Connections {
        target: view.listing
        function onScrollToTopRequested() { view.positionViewAtBeginning() }
    }
}
