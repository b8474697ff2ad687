#include "account/AccountQmlTypes.h"

#include "account/AccountSettings.h"

#include <QQmlEngine>

namespace tessary {

void registerAccountQmlTypes()
{
    qmlRegisterType<AccountSettings>("Tessary.Settings", 1, 0, "AccountSettingsState");
}

} // namespace tessary
