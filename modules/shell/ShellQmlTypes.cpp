/*
 * Makes the app's QML types known to the QML engine, once per process. The other modules register
 * first, then the shell adds its own state types and the Shell singleton. Call it before loading
 * QML that imports these modules.
 */
#include "shell/ShellQmlTypes.h"

#include "account/AccountQmlTypes.h"
#include "backup/BackupQmlTypes.h"
#include "browser/BrowserQmlTypes.h"
#include "core/AppCore.h"
#include "core/Feedback.h"
#include "core/LogsScreenQmlTypes.h"
#include "profiles/ProfilesQmlTypes.h"
#include "shell/AppDrawerState.h"
#include "shell/AppShell.h"
#include "shell/SettingsScreenState.h"
#include "shell/StorageUsageTileState.h"
#include "sync/SyncQmlTypes.h"
#include "transfers/TransfersScreenQmlTypes.h"

#include <QQmlEngine>

namespace tessary {

void registerShellQmlTypes()
{
    // A plain flag without locking, so calls must not run concurrently. It is set before the
    // registrations, so a nested call returns at once.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    registerCoreQmlTypes();
    Feedback::registerQmlSingleton();
    registerLogsScreenQmlTypes();
    registerTransfersScreenQmlTypes();
    registerProfilesQmlTypes();
    registerBrowserQmlTypes();
    registerAccountQmlTypes();
    registerSyncQmlTypes();
    registerBackupQmlTypes();
    // QML can use the type and its properties but not instantiate it; the text is the error shown
    // on an attempt.
    qmlRegisterUncreatableType<SettingsScreenState>("Tessary.Settings", 1, 0, "SettingsState",
                                                    QStringLiteral("Made by shellScreens.settingsState(screen)"));
    qmlRegisterUncreatableType<AppDrawerState>("Tessary.Drawer", 1, 0, "AppDrawerState",
                                               QStringLiteral("Made by shellScreens.drawerState(drawer)"));
    qmlRegisterUncreatableType<StorageUsageTileState>("Tessary.Drawer", 1, 0, "StorageUsageTileState",
                                                      QStringLiteral("Made by shellScreens.storageUsageTileState(tile)"));
    qmlRegisterSingletonType<AppShell>("Tessary.Shell", 1, 0, "Shell", [](QQmlEngine*, QJSEngine*) -> QObject* {
        // Without C++ ownership the engine could delete the shared instance, which C++ code also
        // reaches through AppShell::instance().
        QQmlEngine::setObjectOwnership(&AppShell::instance(), QQmlEngine::CppOwnership);
        return &AppShell::instance();
    });
}

} // namespace tessary
