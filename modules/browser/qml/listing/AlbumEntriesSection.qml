import QtQuick
import Tessary.Browser

// The album screen's listing area: the first-load spinner, the album's entries as a list, or the
// empty view; an album has no error state.
Item {
    id: section

    property var services

    readonly property alias listing: entryListing

    EntryListing {
        id: entryListing
        services: section.services
    }

    ListingSpinner {
        objectName: "firstLoadSpinner"
        anchors.centerIn: parent
        visible: entryListing.albumBody === "firstLoadSpinner"
        apple: entryListing.appleSpinner
    }

    EntryListView {
        objectName: "entryListView"
        anchors.fill: parent
        visible: entryListing.albumBody === "entries"
        listing: entryListing
    }

    EmptyFolderView {
        objectName: "emptyFolderView"
        anchors.fill: parent
        anchors.margins: 24
        visible: entryListing.albumBody === "empty" && entryListing.hasEmptyView
        listing: entryListing
    }
}
