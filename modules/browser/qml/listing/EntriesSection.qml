import QtQuick
import Tessary.Browser

// The listing area of a browser screen: the first-load spinner, the entries as a grid or a list,
// the empty view, or the error view of a listing that has no page yet.
Item {
    id: entriesSection

    property var services
    // Given to the entries' view as its header, so it scrolls with them.
    property Component toolbar: null

    readonly property alias listing: entryListing

    EntryListing {
        id: entryListing
        services: entriesSection.services
    }

    // The keyboard's pull-to-refresh, on the listing shown (pages below the top one are hidden).
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: entriesSection.visible
        onActivated: entryListing.retry()
    }

    ListingSpinner {
        objectName: "firstLoadSpinner"
        anchors.centerIn: parent
        visible: entryListing.body === "firstLoadSpinner"
        apple: entryListing.appleSpinner
    }

    Loader {
        objectName: "entriesLoader"
        anchors.fill: parent
        active: entryListing.body === "entries"
        sourceComponent: entryListing.grid ? gridComponent : listComponent
    }

    EmptyFolderView {
        objectName: "emptyFolderView"
        anchors.fill: parent
        anchors.margins: 24
        visible: entryListing.body === "empty" && entryListing.hasEmptyView
        listing: entryListing
    }

    ListingErrorView {
        objectName: "listingErrorView"
        anchors.fill: parent
        anchors.margins: 24
        visible: entryListing.body === "error"
        listing: entryListing
    }

    Component {
        id: gridComponent
        EntryGridView { objectName: "entryGridView"; listing: entryListing; toolbar: entriesSection.toolbar }
    }

    Component {
        id: listComponent
        EntryListView { objectName: "entryListView"; listing: entryListing; toolbar: entriesSection.toolbar }
    }
}
