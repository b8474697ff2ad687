#pragma once

#include "browser/listing/EntryActionContext.h"
#include "browser/listing/EntryMoveType.h"
#include "transfers/RemoteEntry.h"

#include <QList>
#include <QObject>
#include <QCoro/QCoroTask>

namespace tessary {

class DriveState;

// The entries picked for a move or copy while the user chooses the destination. A change
// notifier: the listing's tiles and rows, opening an entry and the empty view read picking.
class MoveCopyClipboard : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool picking READ picking NOTIFY changed)
    Q_PROPERTY(bool hideCopy READ hideCopy NOTIFY changed)
public:
    explicit MoveCopyClipboard(DriveState& driveState);

    const QList<RemoteEntry>& entries() const { return entries_; }
    bool picking() const { return picking_; }
    bool hideCopy() const { return hideCopy_; }

    // Picks the entries and opens the destination picker on the bucket root from the context's
    // screen; with hideCopy the picker offers only the move. Completes once the page is pushed.
    QCoro::Task<> start(EntryActionContext context, bool hideCopy, QList<RemoteEntry> entries);
    // One more picker page, showing the location: a folder walked into, or one just created.
    // Completes once the page is pushed.
    QCoro::Task<> openLocationInPicker(EntryActionContext context, Location location);

    // Back to idle: no entries, not picking, copy offered again, and the browser's selection
    // cleared; the browser state's listeners hear of it only with notify.
    Q_INVOKABLE void clear(bool notify = true);

    // Screen tests without a router pose as the open picker.
    void setPickingForTesting(bool picking);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> pushPicker(EntryActionContext& context, std::optional<Location> location);

    DriveState& driveState_;
    QList<RemoteEntry> entries_;
    bool picking_ = false;
    bool hideCopy_ = false;
};

} // namespace tessary
