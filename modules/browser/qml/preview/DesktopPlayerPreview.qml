import QtQuick

// The desktop player view (PlayerView with its kind).
PlayerView {
    kind: "desktop"
}
