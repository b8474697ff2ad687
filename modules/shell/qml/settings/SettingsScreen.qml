import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Tessary.Feedback
import Tessary.Settings
import "qrc:/qml/core/routes"
import "qrc:/qml/core/settings"
import "qrc:/qml/account"

// The settings screen: one scrolling column of sections over SettingsState, which reads the
// settings store and the active profile when the screen is built.
Page {
    id: screen
    property var route
    property var arguments
    readonly property SettingsState state: settingsState

    header: RouteHeader { title: "Settings" }

    // Made by the shell's screens of the start-up's context, with everything it reads.
    readonly property SettingsState settingsState: shellScreens.settingsState(screen)

    readonly property string errorReportGlyph: "bug_report"

    ScrollView {
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: parent.width
            spacing: 0

            // View
            SettingsSectionHeader { objectName: "sectionView"; title: "View" }
            SettingsTile {
                objectName: "themeTile"
                title: "Choose theme"
                subtitle: settingsState.themeMode === "dark" ? "Dark" : settingsState.themeMode === "light" ? "Light" : "System default"
                glyph: "palette"
                onClicked: {
                    themeDialog.current = settingsState.themeMode
                    themeDialog.open()
                }
            }
            SettingsSwitchTile {
                objectName: "hideDotFilesSwitch"
                title: "Hide dotfiles"
                value: settingsState.hideDotFiles
                subtitleOn: "Hide files starting with the dot character"
                subtitleOff: "Show all files, including ones starting with a dot."
                glyphOn: "visibility_off"
                glyphOff: "visibility"
                onToggledTo: value => settingsState.setHideDotFiles(value)
            }
            MenuSeparator { Layout.fillWidth: true }

            // Security
            SettingsSectionHeader { objectName: "sectionSecurity"; title: "Security" }
            Loader {
                objectName: "encryptionSection"
                source: settingsState.encryptionSection
                Layout.fillWidth: true
            }
            MenuSeparator { Layout.fillWidth: true }

            // Bucket
            SettingsSectionHeader { objectName: "sectionBucket"; title: "Bucket" }
            SettingsSwitchTile {
                objectName: "versioningSwitch"
                title: "Versioning"
                value: settingsState.versioning
                subtitleOn: "Configures delete/move/copy actions to take in consideration the versioning support. Recommended setting if versioning is supported by bucket"
                subtitleOff: "Versioning specific behavior won't be available. Recommended only if your bucket doesn't support versioning"
                glyphOn: "history"
                onToggledTo: value => settingsState.setVersioning(value)
            }
            SettingsSwitchTile {
                objectName: "md5Switch"
                title: "MD5 verification"
                value: settingsState.md5Verification
                subtitleOn: "Calculates object hash and provides the Content-MD5 header. Required if Object Lock enabled with default compliance mode"
                subtitleOff: "Object hash won't be calculated and Content-MD5 header won't be added to the request"
                glyphOn: "verified"
                onToggledTo: value => settingsState.setMd5Verification(value)
            }
            SettingsSwitchTile {
                objectName: "multipartSwitch"
                title: "Multipart upload"
                value: settingsState.multipartUpload
                subtitleOn: "Files > " + settingsState.multipartThresholdMb + "MB will use multipart upload"
                            + (settingsState.managedProfile ? "" : ". Disable if your bucket doesn't support multipload upload")
                subtitleOff: "All uploaded files will use standard single request upload."
                glyphOn: "cloud_upload"
                onToggledTo: value => settingsState.setMultipartUpload(value)
            }
            MenuSeparator { Layout.fillWidth: true }

            // Web
            SettingsSectionHeader { objectName: "sectionWeb"; title: "Web"; visible: settingsState.showWebSection }
            SettingsTile {
                objectName: "corsTile"
                visible: settingsState.showWebSection
                title: "Set up CORS"
                subtitle: "Enables bucket access by a web client"
                glyph: "public"
                onClicked: settingsState.setUpCors()
            }
            MenuSeparator { Layout.fillWidth: true; visible: settingsState.showWebSection }

            // Cache
            SettingsSectionHeader { objectName: "sectionCache"; title: "Cache" }
            SettingsTile {
                objectName: "documentCacheTile"
                visible: settingsState.documentCacheSupported && settingsState.documentCacheBytes > 0
                title: "Clear document cache"
                subtitle: Feedback.translate("Clear all cached documents (:size)", {size: settingsState.documentCacheSize})
                glyph: "delete_sweep"
                onClicked: settingsState.clearDocumentCache()
            }
            SettingsTile {
                objectName: "thumbnailCacheTile"
                title: "Clear thumbnail cache"
                subtitle: "Fresh thumbnail will be loaded once you visit your media"
                glyph: "image"
                onClicked: settingsState.clearThumbnailCache()
            }
            MenuSeparator { Layout.fillWidth: true }

            // Account
            SettingsSectionHeader { objectName: "sectionAccount"; title: "Account"; visible: settingsState.showAccountSection }
            Loader {
                objectName: "accountSection"
                active: settingsState.showAccountSection
                sourceComponent: AccountSettingsSection {}
                Layout.fillWidth: true
            }
            MenuSeparator { Layout.fillWidth: true; visible: settingsState.showAccountSection }

            // Misc
            SettingsSectionHeader { objectName: "sectionMisc"; title: "Misc" }
            SettingsSwitchTile {
                objectName: "versionCheckSwitch"
                title: "Check new version"
                value: settingsState.versionCheck
                subtitleOn: "We will let you know once a new version is available"
                subtitleOff: "Disabled. You won't be notified in case we release new features, bugfixes or important security updates."
                glyphOn: "new_releases"
                glyphOff: "notifications_off"
                warnWhenOff: true
                onToggledTo: value => settingsState.setVersionCheck(value)
            }
            SettingsSwitchTile {
                objectName: "errorReportingSwitch"
                title: "Error reporting"
                value: settingsState.errorReporting
                subtitleOn: "Allow sending anonymized error report back to us"
                subtitleOff: "Disabled, we won't be able to fix issues based on application error insights"
                glyphOn: screen.errorReportGlyph
                glyphOff: "report_off"
                warnWhenOff: true
                onToggledTo: value => {
                    if (value)
                        settingsState.setErrorReporting(true)
                    else
                        errorReportingDialog.open()
                }
            }
            SettingsSwitchTile {
                objectName: "analyticsSwitch"
                title: "App usage"
                value: settingsState.analytics
                subtitleOn: "Allow sending anonymized usage report"
                subtitleOff: "Disabled, we won't be able to get the usage report"
                glyphOn: "analytics"
                glyphOff: "block"
                warnWhenOff: true
                onToggledTo: value => settingsState.setAnalytics(value)
            }
            Item { implicitHeight: 24 }
        }
    }

    ThemeChooserDialog {
        id: themeDialog
        onChosen: mode => settingsState.setThemeMode(mode)
    }

    ErrorReportingDialog {
        id: errorReportingDialog
        glyph: screen.errorReportGlyph
        onDisableConfirmed: settingsState.setErrorReporting(false)
    }
}
