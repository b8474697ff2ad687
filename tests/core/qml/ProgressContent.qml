import QtQuick

Rectangle {
    objectName: "customProgress"
    implicitHeight: 40
    color: "steelblue"
}
