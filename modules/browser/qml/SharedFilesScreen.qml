import QtQuick

// The files of a received share link: the app bar and the listing only.
BrowserScreenFrame {
    objectName: "SharedFilesScreen"
    kind: "sharedFiles"
}
