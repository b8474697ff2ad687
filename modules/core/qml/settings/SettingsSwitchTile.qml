import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material

// A settings row with a switch. The switch always shows `value`, the stored one: a tap only asks
// for a change (toggledTo), and the switch moves once the owner has stored the new value.
SettingsTile {
    id: tile
    property bool value
    // Texts and icon for each position; an off switch shows its warning icon in deep orange when
    // warnWhenOff is set.
    property string subtitleOn
    property string subtitleOff
    property string glyphOn
    property string glyphOff: glyphOn
    property bool warnWhenOff: false

    signal toggledTo(bool value)

    subtitle: value ? subtitleOn : subtitleOff
    glyph: value ? glyphOn : glyphOff
    glyphColor: !value && warnWhenOff ? Material.color(Material.DeepOrange, Material.ShadeA200) : Material.foreground

    onClicked: tile.toggledTo(!tile.value)

    trailing: Switch {
        objectName: "switch"
        checked: tile.value
        onToggled: {
            const wanted = checked
            checked = Qt.binding(function() { return tile.value })
            tile.toggledTo(wanted)
        }
    }
}
