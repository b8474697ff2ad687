import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Core
import Tessary.Logs
import "../feedback"

// The log store's records, newest first: all of them ("/logs") or one logger's
// ("/logs/:loggerName"), with clearing and CSV export of what is shown.
Page {
    id: page
    property var route
    property var arguments

    readonly property bool dark: Material.theme === Material.Dark
    // Grey 600, or white at 70 % in the dark theme.
    readonly property color mutedColor: dark ? Qt.rgba(1, 1, 1, 0.7) : "#757575"

    readonly property color severeColor: "#FF5252"
    readonly property color warningColor: "#FFAB40"
    readonly property color otherLevelColor: "#9E9E9E"

    function levelColor(level) {
        if (level === "INFO")
            return Material.primary
        if (level === "SEVERE")
            return severeColor
        if (level === "WARNING")
            return warningColor
        return otherLevelColor
    }

    function levelBackground(level) {
        if (level === "INFO")
            return "transparent"
        if (level === "SEVERE" || level === "WARNING") {
            const accent = levelColor(level)
            return Qt.rgba(accent.r, accent.g, accent.b, dark ? 0.25 : 0.075)
        }
        return Qt.rgba(Material.primary.r, Material.primary.g, Material.primary.b, 0.1)
    }

    LogsScreenModel {
        id: logs
        objectName: "logsModel"
        loggerName: page.arguments && page.arguments.loggerName ? page.arguments.loggerName : ""
    }

    header: ToolBar {
        Material.background: page.dark ? Core.palette(true)["background-alt"] : Material.primary
        Material.foreground: page.dark ? Core.palette(true)["text-main"] : Core.palette(false)["on-primary"]

        RowLayout {
            anchors.fill: parent
            ToolButton {
                objectName: "backButton"
                visible: Core.router && Core.router.depth > 1
                contentItem: MaterialIcon { codePoint: 0xE5C4; color: Material.foreground }
                onClicked: Core.router.pop()
            }
            Label {
                text: "Logs"
                font.bold: true
                font.pixelSize: 16
                elide: Label.ElideRight
                Layout.leftMargin: 16
                Layout.fillWidth: true
            }
            ToolButton {
                objectName: "clearLogsButton"
                Accessible.name: "Clear logs"
                ToolTip.text: "Clear logs"
                ToolTip.visible: hovered
                contentItem: MaterialIcon { codePoint: 0xE872; font.pixelSize: 20; color: Material.foreground }
                onClicked: logs.clear()
            }
            ToolButton {
                objectName: "shareLogsButton"
                Accessible.name: "Share logs"
                ToolTip.text: "Share logs"
                ToolTip.visible: hovered
                contentItem: MaterialIcon { codePoint: 0xE80D; font.pixelSize: 20; color: Material.foreground }
                onClicked: logs.exportCsv()
            }
        }
    }

    Label {
        objectName: "logsError"
        visible: logs.errorText !== ""
        text: logs.errorText
        wrapMode: Text.Wrap
        anchors.fill: parent
        anchors.margins: 16
    }

    ListView {
        id: list
        objectName: "logsList"
        anchors.fill: parent
        clip: true
        model: logs
        ScrollBar.vertical: ScrollBar {}

        delegate: Rectangle {
            id: tile
            required property int number
            required property string message
            required property string level
            required property string subtitle

            width: ListView.view.width
            height: content.implicitHeight + 12
            color: page.levelBackground(level)

            RowLayout {
                id: content
                anchors.fill: parent
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                spacing: 16

                Rectangle {
                    objectName: "levelDot"
                    width: 10
                    height: 10
                    radius: 5
                    color: page.levelColor(tile.level)
                    Layout.alignment: Qt.AlignVCenter
                }
                ColumnLayout {
                    spacing: 2
                    Layout.fillWidth: true
                    Label {
                        objectName: "logTitle"
                        textFormat: Text.StyledText
                        // The message is escaped: log lines are text, never markup.
                        text: "<b><font color=\"" + page.mutedColor + "\">#" + tile.number + " </font></b>"
                              + tile.message.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                                            .replace(/\n/g, "<br>")
                        font.family: Qt.fontFamilies().indexOf("Inconsolata") >= 0 ? "Inconsolata" : "monospace"
                        font.pixelSize: 14
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                    Label {
                        objectName: "logSubtitle"
                        text: tile.subtitle
                        font.pixelSize: 12
                        color: page.mutedColor
                        wrapMode: Text.Wrap
                        Layout.fillWidth: true
                    }
                }
            }

            // The divider between tiles: no space of its own.
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: page.mutedColor
            }
        }
    }
}
