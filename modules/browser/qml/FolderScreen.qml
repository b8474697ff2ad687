import QtQuick

// A folder, trash folder or offline folder opened from a listing: the back button in place of
// the drawer, the bottom navigation and the drop of files.
BrowserScreenFrame {
    objectName: "FolderScreen"
    kind: "folder"
}
