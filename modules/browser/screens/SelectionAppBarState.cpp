/*
 * Turns the DriveState selection into what the bar shows and into the entries its actions work on.
 * The selection holds ids only, so selectedEntries() resolves them through EntryCache; the title,
 * the move button and the menu all use that list. The move icon and tooltip come from a throwaway
 * move action made without entries, while move() makes a new one with them. Without a drive state
 * or an action context the getters fall back to none or empty text and the commands do nothing.
 */
#include "browser/screens/SelectionAppBarState.h"

#include "browser/listing/DriveState.h"
#include "browser/actions/EntryAction.h"
#include "browser/actions/EntryActionMenu.h"
#include "browser/actions/EntryActions.h"
#include "browser/listing/EntryCache.h"
#include "browser/listing/ReportedRun.h"
#include "core/Translate.h"
#include "storage/ProfileSession.h"

#include <memory>

namespace tessary {

namespace {

QString buttonName(SelectionMoveButton button)
{
    switch (button) {
    case SelectionMoveButton::none: return QStringLiteral("none");
    case SelectionMoveButton::empty: return QStringLiteral("empty");
    case SelectionMoveButton::button: return QStringLiteral("button");
    }
    // Reached only by a value outside the enumerators, which the switch leaves without a default.
    return {};
}

// Also asked with no entries, for the button's icon and tooltip.
std::unique_ptr<EntryAction> moveActionFor(const EntryActionContext& context, QList<RemoteEntry> entries)
{
    return createEntryAction(DriveContextAction::move, context, std::move(entries));
}

// The action lives as long as its run.
QCoro::Task<> runAction(std::unique_ptr<EntryAction> action)
{
    co_await action->run();
}

} // namespace

SelectionMoveButton selectionMoveButton(LocationKind kind, std::optional<bool> supportVersioning)
{
    switch (kind) {
    case LocationKind::OfflineRootLocation:
    case LocationKind::OfflineFolderLocation: return SelectionMoveButton::none;
    case LocationKind::DeviceAlbumsLocation: return SelectionMoveButton::empty;
    case LocationKind::TrashRootLocation:
        // An empty optional is not equal to false, so only an explicit false gives the button
        // here; true and an absent value both keep the place empty.
        return supportVersioning == false ? SelectionMoveButton::button : SelectionMoveButton::empty;
    default: return SelectionMoveButton::button;
    }
}

// Reads the ids themselves, not selectedEntries(): with one id selected that the cache does not
// hold, the bar is active while its title counts 0.
bool SelectionAppBarState::active() const { return driveState() && !driveState()->selection().isEmpty(); }

QList<RemoteEntry> SelectionAppBarState::selectedEntries() const
{
    QList<RemoteEntry> entries;
    if (!driveState())
        return entries;
    const EntryCache& cache = services()->get<EntryCache>();
    // Ids without a cached entry are skipped: of three selected ids with two cached, two entries
    // are returned and the title counts 2.
    for (const QString& id : driveState()->selection().ids())
        if (std::optional<RemoteEntry> entry = cache.get(id))
            entries.append(std::move(*entry));
    return entries;
}

QString SelectionAppBarState::title() const
{
    return translate(QStringLiteral(":count Selected"), {{QStringLiteral("count"), QString::number(selectedEntries().size())}});
}

QString SelectionAppBarState::moveButtonName() const
{
    if (!driveState() || !driveState()->location())
        return buttonName(SelectionMoveButton::none);
    // Without an active profile the versioning flag is absent, which matters in the trash root
    // only.
    const std::optional<StorageProfile> profile = activeProfileOrNull();
    return buttonName(
        selectionMoveButton(driveState()->location()->kind, profile ? profile->supportVersioning : std::nullopt));
}

QString SelectionAppBarState::moveIcon() const
{
    const std::optional<EntryActionContext> context = actionContext();
    return context ? moveActionFor(*context, {})->icon() : QString();
}

QString SelectionAppBarState::moveTooltip() const
{
    const std::optional<EntryActionContext> context = actionContext();
    return context ? translate(moveActionFor(*context, {})->label()) : QString();
}

void SelectionAppBarState::close()
{
    if (driveState())
        driveState()->clearSelection(true);
}

void SelectionAppBarState::selectAll()
{
    if (driveState())
        driveState()->selectAllEntries();
}

void SelectionAppBarState::move()
{
    // The entries are collected at the moment of the click and handed to the action, which the
    // coroutine then owns.
    if (const std::optional<EntryActionContext> context = actionContext())
        runReporting(runAction(moveActionFor(*context, selectedEntries())), QStringLiteral("Moving the selection"));
}

void SelectionAppBarState::showActions()
{
    // The menu runs the picked action and reports its failure itself.
    if (const std::optional<EntryActionContext> context = actionContext())
        showEntryActions(selectedEntries(), *context);
}

} // namespace tessary
