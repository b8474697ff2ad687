/*
 * Shows the entry menu and starts the action picked from it. The location and profile are
 * condensed into a situation, the rules pick the applicable actions from it, and one action object
 * is built for each. The sheet gets plain rows copied from those objects and answers with an
 * action value, which leads back to the object to run.
 */
#include "browser/actions/EntryActionMenu.h"

#include "browser/actions/ChosenActionRun.h"
#include "browser/actions/EntryActionRules.h"
#include "browser/actions/EntryActionSheet.h"
#include "browser/actions/EntryActions.h"
#include "core/Feedback.h"
#include "core/Translate.h"
#include "storage/ProfileSession.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace tessary {

namespace {

using Actions = std::vector<std::unique_ptr<EntryAction>>;

EntryMenuSituation situationOf(const EntryActionContext& context, bool fromPreview)
{
    EntryMenuSituation situation;
    situation.location = context.location.kind;
    situation.fromPreview = fromPreview;
    // A received share's page may have no active profile, and its menu needs no versioning flag.
    const std::optional<StorageProfile> profile = activeProfileOrNull();
    // Only an explicit false counts: with no profile, or with the flag unset, the trash is treated
    // as versioned.
    situation.trashWithoutVersioning = profile && profile->supportVersioning == false;
    return situation;
}

QList<EntryActionRow> rowsOf(const Actions& actions)
{
    QList<EntryActionRow> rows;
    for (const auto& action : actions)
        rows.append({action->action(), action->icon(), translate(action->label()), action->iconColor()});
    return rows;
}

} // namespace

QCoro::Task<std::optional<DriveContextAction>> showEntryActions(QList<RemoteEntry> entries, EntryActionContext context,
                                                                 bool fromPreview)
{
    const QList<DriveContextAction> applicable =
        applicableEntryActions(context.location.allowedActions, entries, situationOf(context, fromPreview));
    if (applicable.isEmpty()) {
        showToast(QStringLiteral("No valid actions for selected entries"));
        co_return std::nullopt;
    }
    Actions actions;
    // All are built before the sheet opens because the rows take icon, label and colour from them.
    // Those not picked are destroyed with this coroutine's frame.
    for (const DriveContextAction value : applicable)
        actions.push_back(createEntryAction(value, context, entries));

    const std::optional<DriveContextAction> chosen = co_await chooseEntryAction(entries, rowsOf(actions));
    if (!chosen)
        co_return std::nullopt;
    // Relies on the sheet answering with an action from the rows it was given, so a match exists.
    const auto picked = std::find_if(actions.begin(), actions.end(),
                                     [&](const auto& action) { return action->action() == *chosen; });
    // The returned task is dropped on purpose: the run outlives the menu and reports its own failure.
    const QString logName = QStringLiteral("Entry action ") + driveContextActionName((*picked)->action());
    // The move empties the picked pointer, which is why the log name is built first. QCoro tasks
    // start at once, so the action runs up to its first suspension before the caller gets the
    // answer.
    runChosenAction(std::move(*picked), logName);
    co_return chosen;
}

} // namespace tessary
