import QtQuick

// The trash: drawer and bottom navigation.
BrowserScreenFrame {
    objectName: "TrashScreen"
    kind: "trash"
}
