import QtQuick
import QtQuick.Controls
import "qrc:/qml/core/feedback"
import "qrc:/qml/core/about"
import "qrc:/qml/core/rating"

// The root view: the router's root navigator (starting at "/"), the new-version notice and the
// rating dialog over the current screen, and the snackbars, toasts and progress dialog over
// everything.
Item {
    id: root

    AppShellNavigator {
        id: navigator
        anchors.fill: parent
    }

    // The mouse's back button anywhere on the pages; every other button passes through.
    MouseArea {
        objectName: "backButtonArea"
        anchors.fill: navigator
        acceptedButtons: Qt.BackButton
        onClicked: navigator.back()
    }

    ReleaseNotice {}

    RatingDialog {}

    FeedbackHost {}
}
