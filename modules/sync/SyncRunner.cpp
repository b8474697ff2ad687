#include "sync/SyncRunner.h"

namespace tessary {

// Folder pairs are created by the sync settings screens, which this build does not have yet, so
// there is never an enabled pair: nothing to watch, nothing to sync after an upload.

QCoro::Task<> SyncRunner::startWatchers()
{
    co_return;
}

QCoro::Task<> SyncRunner::syncAffectedPairs(QString)
{
    co_return;
}

QCoro::Task<> SyncRunner::cancelWatchers()
{
    co_return;
}

} // namespace tessary
