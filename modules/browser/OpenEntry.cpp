/*
 * Decides what opening an entry does. The modes are tried in a fixed order: an active destination
 * pick first, then a running selection, then normal opening, where a folder pushes a page and a
 * file goes to its own opener. The page is chosen by where the user is, so walking down from the
 * trash or offline root stays in that area.
 */
#include "browser/OpenEntry.h"

#include "browser/DriveState.h"
#include "browser/FolderRouteArgs.h"
#include "browser/MoveCopyClipboard.h"
#include "browser/OpenFileEntry.h"
#include "core/Router.h"
#include "core/Services.h"

namespace tessary {

FolderPage folderPageFor(LocationKind current, const RemoteEntry& folder)
{
    FolderPage page;
    switch (current) {
    case LocationKind::OfflineRootLocation:
    case LocationKind::OfflineFolderLocation:
        page.routeName = QStringLiteral("offlineFolder");
        initOfflineFolderLocation(page.location, folder);
        break;
    case LocationKind::TrashRootLocation:
    case LocationKind::TrashFolderLocation:
        page.routeName = QStringLiteral("trashFolder");
        initTrashFolderLocation(page.location, folder);
        break;
    // Every other location opens an ordinary folder page.
    default:
        page.routeName = QStringLiteral("folder");
        initFolderLocation(page.location, folder);
        break;
    }
    return page;
}

QCoro::Task<> openEntry(EntryActionContext context, RemoteEntry entry)
{
    MoveCopyClipboard& clipboard = context.services.get<MoveCopyClipboard>();
    if (clipboard.picking()) {
        // The destination picker walks folders only; a file is no destination.
        if (entry.type != QLatin1String("folder"))
            co_return;
        Location folder;
        initFolderLocation(folder, entry);
        co_await clipboard.openLocationInPicker(std::move(context), std::move(folder));
        co_return;
    }
    DriveState& driveState = context.services.get<DriveState>();
    // While anything is selected, opening toggles instead: with one entry selected, a second one
    // is added and the first one is removed. Once the selection is empty, the next call opens
    // again.
    if (!driveState.selection().isEmpty()) {
        driveState.setEntrySelected(entry.id, !driveState.selection().contains(entry.id));
        co_return;
    }
    if (entry.type == QLatin1String("folder")) {
        const FolderPage page = folderPageFor(context.location.kind, entry);
        const QVariant extra = FolderRouteArgs{page.location}.toExtra();
        context.router.pushNamed(page.routeName, {}, {}, extra);
        co_return;
    }
    co_await openFileEntry(std::move(context), std::move(entry));
}

} // namespace tessary
