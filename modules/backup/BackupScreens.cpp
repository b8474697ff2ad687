/*
 * Makes one new state object per call for a backup screen or an album card and hands it to
 * itemOwnedState, so nothing is kept here between calls.
 */
#include "backup/BackupScreens.h"

#include "core/ItemOwnedState.h"

namespace tessary {

BackupScreens::BackupScreens(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

BackupScreenState* BackupScreens::backupState(QObject* screen) const
{
    // Service and item set are resolved here; the reporter is passed on as a function, uncalled.
    return itemOwnedState(new BackupScreenState(parts_.service(), parts_.items(), parts_.reporter, screen));
}

AlbumEntriesState* BackupScreens::albumEntriesState(QObject* screen) const
{
    return itemOwnedState(new AlbumEntriesState(parts_.drive, parts_.service(), screen));
}

BackupAlbumCardState* BackupScreens::albumCardState(QObject* card) const
{
    return itemOwnedState(new BackupAlbumCardState(parts_.service(), card));
}

BackupAlbumPreviewState* BackupScreens::albumPreviewState(QObject* screen) const
{
    return itemOwnedState(new BackupAlbumPreviewState(parts_.service(), screen));
}

} // namespace tessary
