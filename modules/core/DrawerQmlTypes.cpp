/*
 * Lets QML create the drawer's state objects; it has to run before any QML importing
 * "Tessary.Drawer" 1.0 is loaded.
 */
#include "core/ScreenQmlTypes.h"

#include "core/AppDrawerState.h"
#include "core/StorageUsageTileState.h"

#include <QQmlEngine>

namespace tessary {

void registerDrawerQmlTypes()
{
    qmlRegisterType<AppDrawerState>("Tessary.Drawer", 1, 0, "AppDrawerState");
    qmlRegisterType<StorageUsageTileState>("Tessary.Drawer", 1, 0, "StorageUsageTileState");
}

} // namespace tessary
