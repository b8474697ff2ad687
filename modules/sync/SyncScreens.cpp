/*
 * Builds a new screen state on each call from the references in parts_. foldersState() passes the
 * reporter function on uncalled, while conflictsState() calls parts_.conflicts() at once, because
 * its state takes the result.
 */
#include "sync/SyncScreens.h"

#include "core/ItemOwnedState.h"
#include "sync/SyncPairActions.h"

namespace tessary {

SyncScreens::SyncScreens(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

SyncScreenState* SyncScreens::foldersState(QObject* screen) const
{
    SyncPairActions actions(parts_.settings, parts_.states, parts_.folders, parts_.runner, parts_.engine);
    return itemOwnedState(new SyncScreenState(parts_.session, parts_.folders, parts_.runner, actions, parts_.reporter, screen));
}

SyncConflictsScreenState* SyncScreens::conflictsState(QObject* screen) const
{
    return itemOwnedState(new SyncConflictsScreenState(parts_.session, parts_.conflicts(), screen));
}

} // namespace tessary
