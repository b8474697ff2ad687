import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Tessary.Settings
import "qrc:/qml/core/settings"

// The rows of the settings screen's "Account" section for a signed-in managed account.
ColumnLayout {
    id: section
    spacing: 0

    AccountSettingsState { id: account }

    SettingsTile {
        objectName: "changePasswordTile"
        title: "Change password"
        glyph: "password"
        onClicked: account.changePassword()
    }
    SettingsTile {
        objectName: "changeEmailTile"
        title: "Change e-mail"
        glyph: "alternate_email"
        onClicked: account.changeEmail()
    }
    // The second factor is not offered yet: the switch shows the profile's state and stays put.
    SettingsSwitchTile {
        objectName: "twoFactorSwitch"
        title: account.twoFactorEnabled ? "Disable 2FA" : "Enable 2FA"
        value: account.twoFactorEnabled
        subtitleOn: "Feature not yet available. Planned delivery ~Q3 2023"
        subtitleOff: subtitleOn
        glyphOn: "security"
    }
    SettingsTile {
        objectName: "deleteAccountTile"
        title: "Delete account"
        glyph: "delete_forever"
        onClicked: account.deleteAccount()
    }
}
