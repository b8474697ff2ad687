import QtQuick
import Tessary.Browser

// An entry's picture (its ThumbnailSource decides where it comes from). Filling its box (grid tiles),
// a network picture covers the box and a local one fits it; otherwise (the image preview) the
// picture fits the box at most at its own size. The placeholder shows while nothing is there
// yet; a picture that fails shows the default picture.
Item {
    id: view

    property var services
    property string entryId
    property bool fillBox: true
    property Component placeholder: null

    readonly property string shown: {
        if (thumbnail.kind === "default" || picture.status === Image.Error || svg.status === Image.Error)
            return "default";
        if ((thumbnail.kind === "image" && picture.status !== Image.Ready)
                || (thumbnail.kind === "svg" && svg.status !== Image.Ready))
            return "placeholder";
        return thumbnail.kind;
    }

    ThumbnailSource {
        id: thumbnail
        services: view.services
        entryId: view.entryId
    }

    Image {
        id: picture
        objectName: "thumbnailPicture"
        anchors.centerIn: parent
        width: view.fillBox ? parent.width : Math.min(parent.width, implicitWidth)
        height: view.fillBox ? parent.height : Math.min(parent.height, implicitHeight)
        source: thumbnail.kind === "image" ? thumbnail.source : ""
        sourceSize: view.fillBox ? Qt.size(Math.max(1, view.width), Math.max(1, view.height)) : undefined
        fillMode: view.fillBox && thumbnail.network ? Image.PreserveAspectCrop : Image.PreserveAspectFit
        asynchronous: true
        smooth: true
        mipmap: false
        clip: true
        visible: view.shown === "image"
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity {
            enabled: thumbnail.network
            NumberAnimation { duration: 500 }
        }
    }

    Image {
        id: svg
        objectName: "thumbnailSvg"
        anchors.centerIn: parent
        width: view.fillBox ? parent.width : Math.min(parent.width, implicitWidth)
        height: view.fillBox ? parent.height : Math.min(parent.height, implicitHeight)
        source: thumbnail.kind === "svg" ? thumbnail.source : ""
        sourceSize: Qt.size(Math.max(1, view.width), Math.max(1, view.height))
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        clip: true
        visible: view.shown === "svg"
    }

    Image {
        objectName: "thumbnailDefault"
        anchors.centerIn: parent
        width: view.fillBox ? parent.width : Math.min(parent.width, implicitWidth)
        height: view.fillBox ? parent.height : Math.min(parent.height, implicitHeight)
        source: view.shown === "default" ? "qrc:/qml/browser/assets/images/default-image.jpg" : ""
        fillMode: Image.PreserveAspectFit
        visible: view.shown === "default"
    }

    Loader {
        objectName: "thumbnailPlaceholder"
        anchors.centerIn: parent
        active: view.shown === "placeholder" && view.placeholder !== null
        sourceComponent: view.placeholder
    }
}
