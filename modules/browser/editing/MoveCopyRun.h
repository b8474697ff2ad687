#pragma once

#include "browser/listing/EntryActionContext.h"
#include "browser/editing/MoveCopyClipboard.h"
#include "browser/listing/FolderRouteArgs.h"
#include "storage/StorageProfile.h"
#include "transfers/RemoteEntry.h"

#include <QList>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

// The folder a picker page offers as the destination: the shown location's folder entry, or at
// the bucket root a placeholder folder whose id, name and plain path are empty.
RemoteEntry pickerDestination(const std::optional<Location>& shown);

// Whether the entries may go into the destination: it must be a folder, none of the entries may
// lie in it already, and no folder entry may go into itself or below it. Only folders are
// compared as prefixes: the file "docs/report" may go into "docs/reports/".
bool canPlaceInto(const QList<RemoteEntry>& entries, const RemoteEntry& destination);

// The pages that show the destination after a move or copy, below the home page: one folder page
// per segment of its plain path, each keyed by the stored form of the path so far. None for the
// bucket root.
QList<FolderPage> destinationPages(const RemoteEntry& destination, const StorageProfile& profile);

// A footer button of the picker: the current location's folder (or the root) when canPlaceInto
// holds, else the snackbar "You cannot move or copy a file to itself or any of its subfolders.".
QCoro::Task<> placePickedEntries(EntryActionContext context, EntryMoveType moveType);

// Moves or copies the entries under "Moving..." or "Copying...". On success the pick ends and the
// app shows the destination: the home page, then its folder pages. A storage failure shows its
// message in a snackbar and leaves the pick and the picker as they were; other failures
// propagate. The progress dialog goes away in every case.
QCoro::Task<> runCopyOrMove(EntryActionContext context, EntryMoveType moveType, QList<RemoteEntry> entries,
                            RemoteEntry destination);

} // namespace tessary
