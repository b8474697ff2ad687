import QtQuick
import Tessary.Browser

// The body of the browser screens: the listing toolbar, the entries (or the spinner, the empty or
// the error view) and the end spinner. The toolbar heads the entries' view and scrolls with it;
// without entries it stands above the other views. Pulling the entries down past their top
// reloads the listing. Each body shown starts the start-of-browsing work after its first frame.
Item {
    id: body
    objectName: "fileListBody"

    property var services
    readonly property alias listing: section.listing

    readonly property bool entriesShown: section.listing.body === "entries"

    ListingToolbar {
        id: standingToolbar
        objectName: "standingToolbar"
        anchors.left: parent.left
        anchors.right: parent.right
        visible: !body.entriesShown
        services: body.services
    }

    EntriesSection {
        id: section
        anchors.top: body.entriesShown ? parent.top : standingToolbar.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        services: body.services
        toolbar: Component {
            ListingToolbar {
                objectName: "listingToolbar"
                width: body.width
                services: body.services
            }
        }
    }

    Component.onCompleted: Qt.callLater(() => { if (body.services) section.listing.startBrowsing() })
}
