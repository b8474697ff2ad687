import QtQuick

// The recent uploads: drawer and bottom navigation.
BrowserScreenFrame {
    objectName: "RecentScreen"
    kind: "recent"
}
