import QtQuick

// The mobile player view (PlayerView with its kind).
PlayerView {
    kind: "mobile"
}
