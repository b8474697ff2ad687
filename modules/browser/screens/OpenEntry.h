#pragma once

#include "browser/listing/EntryActionContext.h"
#include "browser/listing/FolderRouteArgs.h"
#include "transfers/RemoteEntry.h"

#include <QCoro/QCoroTask>

namespace tessary {

// What a tap on an entry of a listing does: while the destination picker is open a folder opens as
// the next picker page and a file does nothing; while entries are selected it toggles the entry in the
// selection (listeners notified); a folder opens as a new page (folderPageFor); a file goes to its
// preview (openFileEntry).
QCoro::Task<> openEntry(EntryActionContext context, RemoteEntry entry);

} // namespace tessary
