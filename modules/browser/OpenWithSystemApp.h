#pragma once

#include "browser/EntryActionContext.h"
#include "transfers/RemoteEntry.h"

#include <QCoro/QCoroTask>

namespace tessary {

// Opens the entry's file in the system's application for its kind (the "Open" action and the
// preview screen's button). Its download into the preview cache is not built into this version:
// throws NotAvailableYetError.
QCoro::Task<> openWithSystemApp(EntryActionContext context, RemoteEntry entry);

} // namespace tessary
