import QtQuick

// The dim layer behind a modal popup (a popup's Overlay.modal) and behind the app's own blocking
// layers. Material's own dim is light grey in the dark theme, so a dialog over the drawer turned
// the page almost white; black at 54 % darkens the page in both themes.
Rectangle {
    color: Qt.rgba(0, 0, 0, 0.54)

    // As Material's own dim: it fades in and out with the popup.
    Behavior on opacity { NumberAnimation { duration: 150 } }
}
