import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Tessary.Core
import Tessary.Shell

// The main window. Start-up sets its minimum size and shows it once the root view is built.
// Light and dark Material themes from the app's palette follow the theme mode of the settings.
ApplicationWindow {
    id: window
    title: Shell.title
    width: 1024
    height: 768
    visible: false

    readonly property bool dark: appSettings.themeMode === "dark"
                                 || (appSettings.themeMode === "system" && Core.systemIsDark())
    readonly property var colors: Core.palette(dark)

    Material.theme: dark ? Material.Dark : Material.Light
    Material.primary: colors["primary"]
    Material.accent: colors["primary"]
    Material.background: colors["background"]
    Material.foreground: colors["text-main"]
    color: colors["background-alt"]
    Behavior on color { ColorAnimation { duration: 200 } }

    AppRoot {
        anchors.fill: parent
    }
}
