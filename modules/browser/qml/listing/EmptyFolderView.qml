import QtQuick
import "qrc:/qml/core/feedback"

// An empty listing: in the destination picker the folder's name and how to place the entries
// here; elsewhere the location's own empty texts. Nothing without a location.
ErrorView {
    property var listing

    visible: listing ? listing.hasEmptyView : false
    title: listing ? listing.emptyTitle : ""
    message: listing ? listing.emptyMessage : ""
    iconSource: listing ? listing.emptyIcon : ""
}
