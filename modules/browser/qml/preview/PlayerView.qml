import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import QtQuick.Window
import Tessary.Browser
import Tessary.Feedback
import "../share"

// The player views' common body: a box as wide as the view and 9/16 as high, centred, showing the
// player's pictures, with a control bar below (or, for the web, a floating play/pause button).
// A failure, or a scene that cannot draw video, shows the not-available view instead.
Item {
    id: view
    property var entry: ({})
    property string kind: "desktop"
    readonly property alias state: playerState
    readonly property var player: playerState.player

    readonly property var appServices: typeof services !== "undefined" ? services : null

    PlayerPreviewState {
        id: playerState
        services: view.appServices
        entry: view.entry
        kind: view.kind
        // After the screen has handed over the entry (its Loader sets it once the view is made).
        Component.onCompleted: Qt.callLater(() => playerState.start())
    }

    PreviewUnavailableView {
        objectName: "playerUnavailable"
        anchors.fill: parent
        visible: playerState.failed || !playerState.drawsVideo
        entry: view.entry
        message: playerState.failureMessage
    }

    // The picture's stage: black from the app bar down to the controls, so no page colour shows
    // around the box.
    Rectangle {
        id: stage
        objectName: "playerStage"
        visible: box.visible
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: view.kind !== "web" ? controls.top : parent.bottom
        anchors.bottomMargin: view.kind !== "web" ? controls.anchors.margins : 0
        color: "black"
    }

    Item {
        id: box
        objectName: "playerBox"
        visible: !playerState.failed && playerState.drawsVideo
        width: view.width
        height: Math.min(view.width * 9 / 16, stage.height)
        anchors.centerIn: stage

        Loader {
            anchors.fill: parent
            active: playerState.drawsVideo && view.player !== null
            sourceComponent: MpvVideoItem {
                objectName: "videoItem"
                player: view.player
            }
        }
    }

    RowLayout {
        id: controls
        objectName: "playerControls"
        visible: box.visible && view.kind !== "web"
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 8
        // Above a snackbar while one shows (the app's messages sit at the window's bottom).
        anchors.bottomMargin: 8 + snackCover.height
        spacing: 8

        ToolButton {
            objectName: "playPauseButton"
            contentItem: ShareIcon { glyph: view.player && !view.player.paused ? "pause" : "play_arrow"; font.pixelSize: 24 }
            onClicked: if (view.player) view.player.togglePause()
        }
        Slider {
            objectName: "seekSlider"
            Layout.fillWidth: true
            from: 0
            to: view.player ? Math.max(view.player.duration, 0.001) : 1
            value: view.player ? view.player.position : 0
            onMoved: if (view.player) view.player.seek(value)
        }
        Label {
            text: view.player ? view.clock(view.player.position) + " / " + view.clock(view.player.duration) : ""
        }
        Label {
            text: "volume_up"
            font.family: "Material Icons"
            font.pixelSize: 20
        }
        Slider {
            objectName: "volumeSlider"
            Layout.preferredWidth: 100
            from: 0
            to: 100
            value: view.player ? view.player.volume : 100
            onMoved: if (view.player) view.player.volume = value
        }
        ToolButton {
            objectName: "fullScreenButton"
            contentItem: ShareIcon { glyph: view.Window.window && view.Window.window.visibility === Window.FullScreen ? "fullscreen_exit" : "fullscreen"; font.pixelSize: 24 }
            onClicked: {
                const window = view.Window.window
                if (window)
                    window.visibility = window.visibility === Window.FullScreen ? Window.AutomaticVisibility : Window.FullScreen
            }
        }
    }

    RoundButton {
        objectName: "webPlayButton"
        visible: box.visible && view.kind === "web"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        highlighted: true
        contentItem: ShareIcon { glyph: view.player && !view.player.paused && !view.player.ended ? "pause" : "play_arrow"; font.pixelSize: 24 }
        onClicked: if (view.player) view.player.togglePause()
    }

    // The room a snackbar takes at the bottom, from its request until it has gone.
    Item {
        id: snackCover
        height: 0
        Behavior on height { NumberAnimation { duration: 150 } }
        Timer {
            id: snackGone
            onTriggered: snackCover.height = 0
        }
        Connections {
            target: Feedback
            function onSnackRequested(text, backgroundColor, durationMs) {
                snackCover.height = view.snackHeight
                snackGone.interval = durationMs + 100 // a toast shows 100 ms after its request
                snackGone.restart()
            }
            function onHideSnackRequested() { snackCover.height = 0 }
        }
    }
    readonly property real snackHeight: 64

    // Paging away: the player stops at once rather than when the view is destroyed.
    function disposePlayer() {
        playerState.dispose()
    }

    function clock(seconds) {
        const whole = Math.max(0, Math.floor(seconds))
        const minutes = Math.floor(whole / 60)
        const rest = whole % 60
        return minutes + ":" + (rest < 10 ? "0" : "") + rest
    }
}
