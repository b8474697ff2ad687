#pragma once

#include "browser/listing/DriveContextAction.h"
#include "browser/listing/EntryActionContext.h"
#include "transfers/RemoteEntry.h"

#include <QList>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

// The entry menu of the selection bar, of an entry's menu button and of the file preview screen
// (fromPreview). Builds the actions the context's location allows and keeps those that apply to
// the entries (in selection order); with none left, the toast "No valid actions for selected
// entries". Otherwise the user picks one from the sheet: it completes with the picked action once
// the sheet closes, and that action then runs with the context (its failure shown as an error
// toast); a dismissed sheet completes with nothing and runs nothing.
QCoro::Task<std::optional<DriveContextAction>> showEntryActions(QList<RemoteEntry> entries, EntryActionContext context,
                                                                 bool fromPreview = false);

} // namespace tessary
