import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// The main window. Start-up sets its minimum size and shows it once the root view is built.
ApplicationWindow {
    id: window
    title: "Tessary"
    width: 1024
    height: 768
    visible: false
    Material.theme: appSettings.themeMode === "light" ? Material.Light
                  : appSettings.themeMode === "system" ? Material.System : Material.Dark

    AppRoot {
        anchors.fill: parent
    }
}
