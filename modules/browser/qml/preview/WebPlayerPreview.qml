import QtQuick

// The web player view (PlayerView with its kind).
PlayerView {
    kind: "web"
}
