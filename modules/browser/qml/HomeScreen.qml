import QtQuick

// The root of the bucket: drawer, bottom navigation and the drop of files.
BrowserScreenFrame {
    objectName: "HomeScreen"
    kind: "home"
}
