#pragma once

#include "browser/listing/EntryActionContext.h"
#include "transfers/RemoteEntry.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

// The create and rename dialog (EntrySheet.qml over EntrySheetState), opened modally on the
// window of the root navigator. Completes with the created or renamed entry, or with none when
// the dialog was dismissed without a successful submission. The entry goes into the listing of
// the browser state (the context's DriveState) and into the folder it shows.

// Renames the entry; the dialog's kind is the entry's type.
QCoro::Task<std::optional<RemoteEntry>> showEntrySheet(EntryActionContext context, RemoteEntry entry);
// Creates an entry of the kind, "file" or "folder", in the folder the browser state shows.
QCoro::Task<std::optional<RemoteEntry>> showEntrySheet(EntryActionContext context,
                                                       QString kind = QStringLiteral("file"));

} // namespace tessary
