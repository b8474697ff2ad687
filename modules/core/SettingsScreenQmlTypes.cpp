/*
 * Makes two C++ state classes creatable in QML through Tessary.Settings 1.0, where AccountSettings
 * is called AccountSettingsState.
 */
#include "account/AccountSettings.h"
#include "core/ScreenQmlTypes.h"
#include "core/SettingsScreenState.h"

#include <QQmlEngine>

namespace tessary {

void registerSettingsScreenQmlTypes()
{
    qmlRegisterType<SettingsScreenState>("Tessary.Settings", 1, 0, "SettingsState");
    qmlRegisterType<AccountSettings>("Tessary.Settings", 1, 0, "AccountSettingsState");
}

} // namespace tessary
