#pragma once

#include "transfers/RemoteEntry.h"

#include <QList>

namespace tessary {

// The entries picked for a move or copy while the user chooses the destination.
class MoveCopyClipboard {
public:
    MoveCopyClipboard() = default;

    const QList<RemoteEntry>& entries() const { return entries_; }
    bool picking() const { return picking_; }
    bool hideCopy() const { return hideCopy_; }

private:
    QList<RemoteEntry> entries_;
    bool picking_ = false;
    bool hideCopy_ = false;
};

} // namespace tessary
