#pragma once

#include "browser/EntryActionContext.h"
#include "transfers/RemoteEntry.h"

#include <QList>
#include <QCoro/QCoroTask>

namespace tessary {

// The entries picked for a move or copy while the user chooses the destination.
class MoveCopyClipboard {
public:
    MoveCopyClipboard() = default;

    const QList<RemoteEntry>& entries() const { return entries_; }
    bool picking() const { return picking_; }
    bool hideCopy() const { return hideCopy_; }

    // Picks the entries and opens the destination picker from the context's screen; with
    // hideCopy it offers only the move. The picker is not built into this version: throws
    // NotAvailableYetError.
    QCoro::Task<> start(EntryActionContext context, bool hideCopy, QList<RemoteEntry> entries);

private:
    QList<RemoteEntry> entries_;
    bool picking_ = false;
    bool hideCopy_ = false;
};

} // namespace tessary
