import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Core
import Tessary.Transfers

// The transfers screen: one tab per state, with the app-bar actions of the tab shown (Delete on
// every tab, Cancel all on Running, Retry all on Failed).
Page {
    id: screen

    property var route
    property var arguments
    readonly property int currentTab: tabBar.currentIndex
    readonly property var currentList: lists.count === 4 ? lists.itemAt(currentTab) : null

    readonly property var tabs: [
        {label: "Waiting", glyph: "schedule"},
        {label: "Running", glyph: "sync"},
        {label: "Done", glyph: "done_all"},
        {label: "Failed", glyph: "error_outline"}
    ]

    Component.onCompleted: tabBar.currentIndex = TransfersRoute.initialTab(route ? route.location : "")

    header: ToolBar {
        Material.background: Material.theme === Material.Dark ? Core.palette(true)["background-alt"] : Material.primary
        Material.foreground: Material.theme === Material.Dark ? Core.palette(true)["text-main"] : Core.palette(false)["on-primary"]

        ColumnLayout {
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0

            RowLayout {
                Layout.fillWidth: true
                ToolButton {
                    objectName: "backButton"
                    visible: Core.router !== null && Core.router.depth > 1
                    contentItem: TransferIcon { glyph: "arrow_back" }
                    onClicked: Core.router.pop()
                }
                Label {
                    text: "Transfers"
                    font.pixelSize: 20
                    elide: Label.ElideRight
                    Layout.leftMargin: 16
                    Layout.fillWidth: true
                }
                ToolButton {
                    objectName: "cancelAllButton"
                    visible: screen.currentTab === 1
                    contentItem: TransferIcon { glyph: "cancel" }
                    onClicked: screen.currentList.model.cancelAll()
                }
                ToolButton {
                    objectName: "retryAllButton"
                    visible: screen.currentTab === 3
                    contentItem: TransferIcon { glyph: "replay" }
                    onClicked: screen.currentList.model.retryAll()
                }
                ToolButton {
                    objectName: "deleteAllButton"
                    contentItem: TransferIcon { glyph: "delete_sweep" }
                    onClicked: screen.currentList.model.deleteAll()
                }
            }

            TabBar {
                id: tabBar
                objectName: "transferTabs"
                Layout.fillWidth: true
                Material.background: "transparent"
                Material.accent: Material.foreground // the current tab's underline

                Repeater {
                    model: screen.tabs
                    TabButton {
                        required property var modelData
                        required property int index
                        objectName: "tab_" + modelData.label
                        contentItem: Column {
                            spacing: 2
                            opacity: tabBar.currentIndex === index ? 1 : 0.7
                            TransferIcon {
                                glyph: modelData.glyph
                                anchors.horizontalCenter: parent.horizontalCenter
                            }
                            Label {
                                text: modelData.label
                                anchors.horizontalCenter: parent.horizontalCenter
                            }
                        }
                    }
                }
            }
        }
    }

    StackLayout {
        anchors.fill: parent
        currentIndex: tabBar.currentIndex

        Repeater {
            id: lists
            model: 4
            TransferStatusList {
                required property int index
                objectName: "transferStatusList_" + index
                tab: index
            }
        }
    }
}
