/*
 * Holds what was picked and opens picker pages on the router. Starting a pick and walking into a
 * folder both end in pushPicker, which raises the picking flag; the flag and the entries then stay
 * until clear() is called.
 */
#include "browser/editing/MoveCopyClipboard.h"

#include "browser/listing/DriveState.h"
#include "browser/listing/FolderRouteArgs.h"
#include "core/RouteTable.h"
#include "core/Router.h"

namespace tessary {

MoveCopyClipboard::MoveCopyClipboard(DriveState& driveState) : driveState_(driveState) {}

QCoro::Task<> MoveCopyClipboard::start(EntryActionContext context, bool hideCopy, QList<RemoteEntry> entries)
{
    entries_ = std::move(entries);
    hideCopy_ = hideCopy;
    // No location stands for the bucket root.
    std::optional<Location> root;
    co_await pushPicker(context, std::move(root));
}

QCoro::Task<> MoveCopyClipboard::openLocationInPicker(EntryActionContext context, Location location)
{
    std::optional<Location> shown = std::move(location);
    co_await pushPicker(context, std::move(shown));
}

QCoro::Task<> MoveCopyClipboard::pushPicker(EntryActionContext& context, std::optional<Location> location)
{
    // Set before the push, so listeners already see picking while the page opens.
    picking_ = true;
    Q_EMIT changed();
    const QVariant extra = FolderRouteArgs{std::move(location)}.toExtra();
    const QString page = locationOfNamedRoute(QStringLiteral("destinationPicker"), {}, {});
    co_await context.router.navigate(Router::Operation::Push, page, extra);
}

void MoveCopyClipboard::clear(bool notify)
{
    // Read before the reset: clearing an idle clipboard emits no changed, though the selection is
    // cleared either way.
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
