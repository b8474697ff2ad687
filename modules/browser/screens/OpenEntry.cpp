/*
 * Sends a tap on an entry through three checks in a fixed order: an open picker, then a running
 * selection, then the entry's type. The first that applies ends the coroutine, so the selection is
 * not consulted while picking.
 */
#include "browser/screens/OpenEntry.h"

#include "browser/listing/DriveState.h"
#include "browser/listing/FolderRouteArgs.h"
#include "browser/editing/MoveCopyClipboard.h"
#include "browser/preview/OpenFileEntry.h"
#include "core/Router.h"

namespace tessary {

QCoro::Task<> openEntry(EntryActionContext context, RemoteEntry entry)
{
    MoveCopyClipboard& clipboard = context.parts.clipboard();
    if (clipboard.picking()) {
        // The destination picker walks folders only; a file is no destination.
        if (entry.type != QLatin1String("folder"))
            co_return;
        Location folder;
        initFolderLocation(folder, entry);
        co_await clipboard.openLocationInPicker(std::move(context), std::move(folder));
        co_return;
    }
    DriveState& driveState = context.parts.driveState;
    if (!driveState.selection().isEmpty()) {
        // The new state is the negation of the current one: an id already selected is passed
        // false, any other true.
        driveState.setEntrySelected(entry.id, !driveState.selection().contains(entry.id));
        co_return;
    }
    if (entry.type == QLatin1String("folder")) {
        // The page depends on the kind of the current location as well as on the entry.
        const FolderPage page = folderPageFor(context.location.kind, entry);
        const QVariant extra = FolderRouteArgs{page.location}.toExtra();
        context.router.pushNamed(page.routeName, {}, {}, extra);
        co_return;
    }
    co_await openFileEntry(std::move(context), std::move(entry));
}

} // namespace tessary
