#pragma once

#include "browser/EntryActionContext.h"
#include "transfers/RemoteEntry.h"

#include <QCoro/QCoroTask>

namespace tessary {

// What a tap on an entry of a listing does: a folder opens as a new page, a file goes to its
// preview (openFileEntry). Opening folders is not built into this version: throws
// NotAvailableYetError.
QCoro::Task<> openEntry(EntryActionContext context, RemoteEntry entry);

} // namespace tessary
