/*
 * Fills the shared route table once: each module adds its own routes, then the settings route is
 * added here and marked as needing a profile.
 */
#include "shell/AppRoutes.h"

#include "account/AccountRoutes.h"
#include "backup/BackupRoutes.h"
#include "browser/BrowserRoutes.h"
#include "core/CoreRoutes.h"
#include "core/RouteTable.h"
#include "profiles/ProfilesRoutes.h"
#include "sync/SyncRoutes.h"
#include "transfers/TransfersRoutes.h"

namespace tessary {

void registerAppRoutes()
{
    RouteTable& table = routeTable();
    // A filled table means an earlier call did the work, for example for another runner in the
    // same process.
    if (!table.routes().isEmpty())
        return;
    registerCoreRoutes(table);
    registerTransfersRoutes(table);
    registerProfilesRoutes(table);
    registerBrowserRoutes(table);
    registerSyncRoutes(table);
    registerBackupRoutes(table);
    registerAccountRoutes(table);
    table.addChild(QStringLiteral("settings"), QStringLiteral("settings"), RoutePageKind::Builder,
                   QStringLiteral("shell/settings"), QStringLiteral("SettingsScreen"))
        .needsProfile = true;
}

} // namespace tessary
