import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// An entry's name; in search results each occurrence of the query is highlighted.
Label {
    id: nameText

    property var listing
    property string name

    readonly property string query: listing ? listing.searchQuery : ""

    text: query === "" ? name : listing.nameMarkup(name, query, Material.accent)
    textFormat: query === "" ? Text.PlainText : Text.StyledText
    elide: Text.ElideMiddle
    maximumLineCount: 1
}
