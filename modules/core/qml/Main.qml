import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

ApplicationWindow {
    id: window
    title: "Tessary"
    minimumWidth: 740
    minimumHeight: 690
    width: 1024
    height: 768
    visible: true
    Material.theme: Material.Dark
}
