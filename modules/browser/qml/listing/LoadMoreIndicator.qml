import QtQuick

// Below the entries while a next page loads.
Item {
    property var listing

    readonly property bool shown: listing ? listing.loadingMore : false

    implicitWidth: parent ? parent.width : 0
    implicitHeight: shown ? 72 : 0
    visible: shown

    ListingSpinner {
        objectName: "loadMoreSpinner"
        anchors.centerIn: parent
        apple: listing ? listing.appleSpinner : false
    }
}
