import QtQuick

// An entry's file-type icon at its dimension, tinted where its kind has a colour (the tinting
// image provider draws it on the CPU, so it shows under every scene graph backend).
Image {
    property var listing
    property string type
    property string size: "big"

    readonly property int dimension: listing ? listing.fileTypeIconDimension(size) : 74

    source: listing ? listing.fileTypeIconSource(type) : ""
    width: dimension
    height: dimension
    sourceSize: Qt.size(dimension, dimension)
    fillMode: Image.PreserveAspectFit
}
