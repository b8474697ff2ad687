import QtQuick
import QtQuick.Controls.Material

// Drop target of a folder screen: local files dropped on it go to the upload queue through the
// screen's LocationScreenState (which decides what a drop of folders does). While files are
// dragged over it, it shows a blue tint.
DropArea {
    id: root

    // The folder screen's LocationScreenState.
    property QtObject locationState: null

    function dropUrls(urls) {
        if (root.locationState && urls.length > 0)
            root.locationState.onUrlsDropped(urls)
    }

    onDropped: drop => {
        if (!drop.hasUrls)
            return
        drop.acceptProposedAction()
        root.dropUrls(drop.urls)
    }

    Rectangle {
        anchors.fill: parent
        visible: root.containsDrag
        color: Qt.alpha(Material.color(Material.Blue), 0.4)
        border.color: Material.color(Material.Blue)
        border.width: 2
        radius: 8
    }
}
