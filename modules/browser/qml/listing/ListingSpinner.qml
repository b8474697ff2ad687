import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The listing's busy spinner: the system's activity indicator where the platform has one of its
// own (iOS, macOS), Material's circle elsewhere.
Item {
    id: spinner

    property bool apple: false

    implicitWidth: 40
    implicitHeight: 40

    BusyIndicator {
        objectName: "circularSpinner"
        anchors.centerIn: parent
        visible: !spinner.apple
        running: visible
    }

    // Twelve fading bars turning in steps, as the system draws it.
    Item {
        objectName: "activityIndicator"
        anchors.centerIn: parent
        width: 20
        height: 20
        visible: spinner.apple

        Repeater {
            model: 12
            Rectangle {
                required property int index
                x: parent.width / 2 - width / 2
                y: 0
                width: 2
                height: 6
                radius: 1
                color: Material.foreground
                opacity: 0.15 + 0.85 * index / 11
                transform: Rotation { origin.x: 1; origin.y: 10; angle: index * 30 }
            }
        }

        RotationAnimator on rotation {
            running: spinner.apple && spinner.visible
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
        }
    }
}
