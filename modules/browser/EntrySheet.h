#pragma once

#include "browser/EntryActionContext.h"
#include "transfers/RemoteEntry.h"

#include <QCoro/QCoroTask>

namespace tessary {

// The create and rename dialog, here renaming the entry (the dialog's kind is the entry's type).
// The dialog is not built into this version: throws NotAvailableYetError.
QCoro::Task<> showEntrySheet(EntryActionContext context, RemoteEntry entry);

} // namespace tessary
