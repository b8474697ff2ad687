import QtQuick

// The files kept offline: drawer and bottom navigation.
BrowserScreenFrame {
    objectName: "OfflineEntriesScreen"
    kind: "offline"
}
