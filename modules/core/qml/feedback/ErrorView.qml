import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Controls.impl
import QtQuick.Layouts
import Tessary.Feedback

// The shared error and empty-state view: icon, title, optional message and, with a retry action,
// the "Try Again" button; compact shows only the text and a refresh button.
Item {
    id: view

    property string title
    property string message
    property url iconSource
    property bool compact: false
    property var retryAction: null // a function, or null for no retry

    // An SVG icon is tinted with the primary colour, except the one that keeps its own colours.
    readonly property bool iconIsSvg: iconSource.toString().endsWith("svg")
    readonly property bool iconTinted: iconIsSvg && !iconSource.toString().endsWith("folder-file-custom.svg")
    readonly property bool hasRetry: typeof retryAction === "function"

    implicitWidth: compact ? compactColumn.implicitWidth : fullColumn.implicitWidth
    implicitHeight: compact ? compactColumn.implicitHeight : fullColumn.implicitHeight

    ColumnLayout {
        id: fullColumn
        visible: !view.compact
        anchors.centerIn: parent
        width: Math.min(view.width, 450)
        spacing: 0

        IconImage {
            objectName: "errorIcon"
            visible: view.iconIsSvg
            source: view.iconIsSvg ? view.iconSource : ""
            sourceSize: Qt.size(74, 74)
            color: view.iconTinted ? Material.primary : "transparent"
            Layout.alignment: Qt.AlignHCenter
        }

        Image {
            visible: !view.iconIsSvg && view.iconSource.toString() !== ""
            source: view.iconIsSvg ? "" : view.iconSource
            sourceSize: Qt.size(74, 74)
            fillMode: Image.PreserveAspectFit
            smooth: false
            Layout.alignment: Qt.AlignHCenter
        }

        Item { Layout.preferredHeight: 32 }

        Label {
            objectName: "errorTitle"
            text: Feedback.translate(view.title)
            font.pixelSize: 22
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        Item {
            visible: view.message !== ""
            Layout.preferredHeight: 10
        }

        Label {
            objectName: "errorMessage"
            visible: view.message !== ""
            text: Feedback.translate(view.message)
            color: Material.hintTextColor
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        Item {
            visible: view.hasRetry
            Layout.preferredHeight: 24
        }

        Button {
            objectName: "retryButton"
            visible: view.hasRetry
            Layout.fillWidth: true
            Layout.preferredHeight: 45
            implicitHeight: 45
            topInset: 0
            bottomInset: 0
            Material.background: Material.primary
            Material.foreground: "white"
            onClicked: view.retryAction()

            contentItem: Item {
                implicitWidth: retryRow.implicitWidth
                implicitHeight: retryRow.implicitHeight

                Row {
                    id: retryRow
                    spacing: 8
                    anchors.centerIn: parent
                    MaterialIcon {
                        codePoint: refreshGlyph
                        color: "white"
                        font.pixelSize: 20
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Label {
                        text: "Try Again"
                        color: "white"
                        font.pixelSize: 16
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
            }
        }
    }

    ColumnLayout {
        id: compactColumn
        visible: view.compact
        anchors.centerIn: parent
        width: view.width

        Label {
            objectName: "compactText"
            text: Feedback.translate(view.message !== "" ? view.message : view.title)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.fillWidth: true
        }

        ToolButton {
            objectName: "compactRetry"
            visible: view.hasRetry
            Layout.alignment: Qt.AlignHCenter
            onClicked: view.retryAction()
            contentItem: MaterialIcon {
                codePoint: refreshGlyph
                color: Material.foreground
            }
        }
    }
}
