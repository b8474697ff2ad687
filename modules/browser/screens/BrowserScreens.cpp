/*
 * Creates a new state object for a screen at each call, giving it the parts it needs and the
 * screen as its parent.
 */
#include "browser/screens/BrowserScreens.h"

#include "browser/listing/BrowserParts.h"
#include "browser/listing/DriveState.h"
#include "core/ItemOwnedState.h"

namespace tessary {

// Only a reference is kept, so the parts must outlive this object.
BrowserScreens::BrowserScreens(BrowserParts& parts, QObject* parent) : QObject(parent), parts_(parts) {}

SearchScreenState* BrowserScreens::searchState(QObject* screen) const
{
    return itemOwnedState(new SearchScreenState(parts_, screen));
}

FilePreviewScreenState* BrowserScreens::filePreviewState(QObject* screen) const
{
    return itemOwnedState(new FilePreviewScreenState(parts_, screen));
}

// This state receives just the drive service, not the whole set of parts.
VersionsScreenState* BrowserScreens::versionsState(QObject* screen) const
{
    return itemOwnedState(new VersionsScreenState(parts_.driveState.driveService(), screen));
}

ShareLinkScreenState* BrowserScreens::shareLinkState(QObject* screen) const
{
    return itemOwnedState(new ShareLinkScreenState(parts_.shareLink(), screen));
}

} // namespace tessary
