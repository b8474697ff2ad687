/*
 * Adds the sync screen and its conflicts screen to the route table as children of the "sync"
 * entry, each marked as needing a profile.
 */
#include "sync/SyncRoutes.h"

#include "core/RouteTable.h"

namespace tessary {

void registerSyncRoutes(RouteTable& table)
{
    const QString sync = QStringLiteral("sync");
    table.addChild(QStringLiteral("sync"), std::nullopt, RoutePageKind::Builder, sync, QStringLiteral("SyncScreen"))
        .needsProfile = true;
    table.addChild(QStringLiteral("syncConflicts"), std::nullopt, RoutePageKind::Builder, sync,
                   QStringLiteral("SyncConflictsScreen"))
        .needsProfile = true;
}

} // namespace tessary
