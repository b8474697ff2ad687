import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tessary.Feedback

// A footer button of the picker: "MOVE HERE" or "COPY HERE" into the folder shown.
Button {
    id: button

    property var pickerState
    // "move" or "copy".
    property string moveType: "move"

    objectName: moveType === "move" ? "moveHereButton" : "copyHereButton"
    text: Feedback.translate(moveType === "move" ? "MOVE HERE" : "COPY HERE")
    flat: true
    Material.foreground: Material.accent
    onClicked: pickerState.place(moveType)
}
