#include "sync/SyncQmlTypes.h"

#include "sync/SyncConflictsScreenState.h"
#include "sync/SyncScreenState.h"

#include <QQmlEngine>

namespace tessary {

void registerSyncQmlTypes()
{
    qmlRegisterType<SyncScreenState>("Tessary.Sync", 1, 0, "SyncScreenState");
    qmlRegisterType<SyncConflictsScreenState>("Tessary.Sync", 1, 0, "SyncConflictsScreenState");
}

} // namespace tessary
