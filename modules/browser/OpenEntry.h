#pragma once

#include "browser/EntryActionContext.h"
#include "transfers/RemoteEntry.h"

#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

// The page a folder opened from a listing goes to: its route name and the location it shows.
struct FolderPage {
    QString routeName;
    Location location;
};

// A folder opened from a location of that kind: an offline folder under the offline locations, a
// trash folder under the trash, a plain folder everywhere else.
FolderPage folderPageFor(LocationKind current, const RemoteEntry& folder);

// What a tap on an entry of a listing does: while the destination picker is open a folder opens as
// the next picker page and a file does nothing; while entries are selected it toggles the entry in the
// selection (listeners notified); a folder opens as a new page (folderPageFor); a file goes to its
// preview (openFileEntry).
QCoro::Task<> openEntry(EntryActionContext context, RemoteEntry entry);

} // namespace tessary
