/*
 * Decides which actions an entry menu offers. An action must be in the location's allowed list and
 * pass two independent tests, one on the selection and platform, one on the kind of location. The
 * tests can only remove actions, never add one. Facts about the selection are gathered once and
 * reused for every action.
 */
#include "browser/actions/EntryActionRules.h"

#include "browser/actions/EntryAction.h"
#include "browser/preview/PreviewDispatch.h"
#include "platform/Platform.h"

#include <algorithm>

namespace tessary {

namespace {

using Action = DriveContextAction;
using Kind = LocationKind;

// What the rules read of the selection, worked out once per menu.
struct Selection {
    qsizetype count = 0;
    bool anyFolder = false;
    bool firstHasPreview = false;
};

Selection selectionOf(const QList<RemoteEntry>& entries)
{
    Selection selection;
    selection.count = entries.size();
    // By type: a folder is what the listing typed as one, whatever its key looks like.
    selection.anyFolder = std::any_of(entries.begin(), entries.end(),
                                      [](const RemoteEntry& entry) { return entry.type == QLatin1String("folder"); });
    // The emptiness test guards first(). Looking at one entry is enough, since both preview
    // actions need a selection of exactly one.
    selection.firstHasPreview = !entries.isEmpty() && isPreviewable(entries.first());
    return selection;
}

// What the entries allow by themselves, on this platform.
bool fitsSelection(Action action, const Selection& selection, bool fromPreview)
{
    const bool files = !selection.anyFolder;
    // Also turns single-entry actions away for an empty selection, not just for a larger one.
    if (!entryActionAllowsMultiple(action) && selection.count != 1)
        return false;
    switch (action) {
    case Action::download: return Platform::downloadsToDeviceFolder() && files && selection.count == 1;
    // Takes over where download stops: one file is offered download, two or more the zip.
    case Action::downloadZip: return files && selection.count >= 2;
    case Action::preview: return !fromPreview && files && selection.firstHasPreview;
    // The opposite of preview's last condition, so a file is offered at most one of the two.
    case Action::previewAsText: return !fromPreview && files && !selection.firstHasPreview;
    case Action::open: return files && Platform::opensFilesWithSystemApps();
    case Action::shareableLink:
    case Action::showVersions:
    case Action::restoreVersion: return files;
    case Action::toggleOffline: return Platform::hasOfflineFiles();
    // Move, rename and the delete actions, among others, end here; a new action passes too until
    // it gets its own case.
    default: return true;
    }
}

// What the location allows of its list; kinds not named allow the whole list.
bool fitsLocation(Action action, const EntryMenuSituation& situation)
{
    const auto oneOf = [action](std::initializer_list<Action> actions) {
        return std::find(actions.begin(), actions.end(), action) != actions.end();
    };
    switch (situation.location) {
    case Kind::OfflineRootLocation:
    case Kind::OfflineFolderLocation: return oneOf({Action::preview, Action::download, Action::toggleOffline, Action::open});
    case Kind::DeviceAlbumsLocation: return oneOf({Action::preview, Action::open});
    case Kind::TrashRootLocation:
    case Kind::TrashFolderLocation:
        // The selection test still narrows these. With versioning, a trashed folder keeps only
        // deleteVersionsForever, because the other two are for files.
        return situation.trashWithoutVersioning
                   ? oneOf({Action::restore, Action::deleteForever})
                   : oneOf({Action::restoreVersion, Action::deleteVersionsForever, Action::showVersions});
    // For three shared files only downloadZip is left, as the other three actions need a single
    // entry.
    case Kind::SharedFilesLocation: return oneOf({Action::open, Action::preview, Action::download, Action::downloadZip});
    default: return true;
    }
}

} // namespace

// The result keeps the order of the allowed list, which is therefore the order of the menu's rows.
QList<DriveContextAction> applicableEntryActions(const QList<DriveContextAction>& allowed,
                                                 const QList<RemoteEntry>& entries, const EntryMenuSituation& situation)
{
    const Selection selection = selectionOf(entries);
    QList<DriveContextAction> result;
    for (const DriveContextAction action : allowed)
        if (fitsSelection(action, selection, situation.fromPreview) && fitsLocation(action, situation))
            result.append(action);
    return result;
}

} // namespace tessary
