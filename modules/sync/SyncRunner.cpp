#include "sync/SyncRunner.h"

#include "core/AppGlobals.h"
#include "core/ServicesNotAvailable.h"

namespace tessary {

QCoro::Task<> SyncRunner::startWatchers()
{
    if (!activeProfileOrNull())
        co_return;
    throw NotAvailableYetError(QStringLiteral("Watching sync folders"));
}

QCoro::Task<> SyncRunner::syncAffectedPairs(QString)
{
    throw NotAvailableYetError(QStringLiteral("Syncing the folders of an upload"));
    co_return;
}

QCoro::Task<> SyncRunner::cancelWatchers()
{
    // No watcher is started yet (startWatchers starts none), so there is none to cancel.
    co_return;
}

} // namespace tessary
