import QtQuick
import QtQuick.Controls

// The entries as a list, rows built as they scroll into view; the next page is asked for near
// the end, and the end spinner follows the rows.
ListView {
    id: view

    property var listing
    // Scrolls with the entries at their top (the listing's toolbar).
    property Component toolbar: null
    // How far the list is pulled down past its top before letting go reloads it.
    readonly property real pullToRefreshDistance: 72

    model: listing ? listing.entries : null
    clip: true
    reuseItems: false
    ScrollBar.vertical: ScrollBar {}

    delegate: EntryListRow {
        width: ListView.view.width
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
