/*
 * Tracks the pending move or copy and signals when its state changes; clearing it also clears the
 * drive's selection.
 */
#include "browser/MoveCopyClipboard.h"

#include "browser/DriveState.h"
#include "core/ServicesNotAvailable.h"

namespace tessary {

MoveCopyClipboard::MoveCopyClipboard(DriveState& driveState) : driveState_(driveState) {}

QCoro::Task<> MoveCopyClipboard::start(EntryActionContext, bool, QList<RemoteEntry>)
{
    throw NotAvailableYetError(QStringLiteral("Moving and copying"));
    co_return;
}

void MoveCopyClipboard::clear(bool notify)
{
    // Read before the resets below, which would make every call look idle. Clearing an idle
    // clipboard still clears the selection but emits nothing.
    const bool wasIdle = entries_.isEmpty() && !picking_ && !hideCopy_;
    entries_.clear();
    picking_ = false;
    hideCopy_ = false;
    driveState_.clearSelection(notify);
    if (!wasIdle)
        Q_EMIT changed();
}

void MoveCopyClipboard::setPickingForTesting(bool picking)
{
    picking_ = picking;
    Q_EMIT changed();
}

} // namespace tessary
