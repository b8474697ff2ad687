/*
 * Holds what the menu actions share: the fields a menu row shows, the entries to work on, and the
 * rule for which actions accept several entries. The constructor asks that rule once and keeps the
 * answer.
 */
#include "browser/actions/EntryAction.h"

#include <stdexcept>

namespace tessary {

EntryAction::EntryAction(DriveContextAction action, EntryActionContext context, QList<RemoteEntry> entries,
                         QString icon, QString label, std::optional<QColor> iconColor)
    : action_(action), context_(std::move(context)), entries_(std::move(entries)), icon_(std::move(icon)),
      label_(std::move(label)), iconColor_(iconColor), allowsMultiple_(entryActionAllowsMultiple(action))
{
}

const RemoteEntry& EntryAction::firstEntry() const
{
    // An empty list is a caller's mistake, hence a logic_error naming the action.
    if (entries_.isEmpty())
        throw std::logic_error("The action \"" + driveContextActionName(action_).toStdString() + "\" has no entry");
    return entries_.first();
}

bool entryActionAllowsMultiple(DriveContextAction action)
{
    // There is no default label, so compilers that warn about unhandled enumerators point here
    // when an action is added.
    switch (action) {
    case DriveContextAction::open:
    case DriveContextAction::preview:
    case DriveContextAction::previewAsText:
    case DriveContextAction::rename:
    case DriveContextAction::showVersions:
        return false;
    case DriveContextAction::shareableLink:
    case DriveContextAction::move:
    case DriveContextAction::delete_:
    case DriveContextAction::restore:
    case DriveContextAction::restoreVersion:
    case DriveContextAction::deleteForever:
    case DriveContextAction::deleteVersionsForever:
    case DriveContextAction::copyToOwnDrive:
    // True although the menu rules offer it for a single file only; they test the count
    // themselves.
    case DriveContextAction::download:
    case DriveContextAction::downloadZip:
    case DriveContextAction::toggleOffline:
        return true;
    }
    return false;
}

} // namespace tessary
