/*
 * Builds the actions offered for stored versions of an object and runs the one the user picks from
 * a sheet. The first version decides which actions are allowed; each becomes an object holding its
 * own copy of the version list, and its enum value serves as the id of its row. The picked object
 * is handed to a separate run, while the others are dropped with the sheet's coroutine. The drive
 * service is held by reference throughout, so it must outlive a run that is still going after the
 * sheet has closed.
 */
#include "browser/actions/VersionActions.h"

#include "browser/actions/ChosenActionRun.h"
#include "browser/listing/DriveService.h"
#include "browser/actions/EntryActionSheet.h"
#include "browser/actions/EntryDeletion.h"
#include "core/Feedback.h"
#include "core/Translate.h"
#include "storage/SorviError.h"

#include <algorithm>
#include <vector>

namespace tessary {

namespace {

using Action = VersionContextAction;

// The order here is the order of the rows, since allowedVersionActions copies this list and only
// removes from it.
const QList<Action> allActions = {Action::open, Action::preview, Action::download, Action::delete_, Action::restore};

} // namespace

QString versionContextActionName(VersionContextAction action)
{
    switch (action) {
    case Action::open: return QStringLiteral("open");
    case Action::preview: return QStringLiteral("preview");
    case Action::download: return QStringLiteral("download");
    case Action::delete_: return QStringLiteral("delete");
    case Action::restore: return QStringLiteral("restore");
    }
    // Reached only for a value outside the enumerators, which gets an empty name.
    return {};
}

QString versionContextActionText(VersionContextAction action)
{
    return QStringLiteral("VersionContextAction.") + versionContextActionName(action);
}

VersionAction::VersionAction(VersionContextAction action, const DriveService& drive, QList<EntryVersion> versions,
                             QString icon, QString label)
    : action_(action), drive_(drive), versions_(std::move(versions)), icon_(std::move(icon)),
      label_(std::move(label))
{
}

namespace {

// What sets the three unfinished actions apart: the row's icon and label, and the toast shown in
// place of a result.
struct NotYetLook {
    QString icon;
    QString label;
    QString toast;
};

// Accepts open, preview and download only. Delete and restore have classes of their own and end in
// the throw, so a VersionNotYetAction cannot be constructed for them.
NotYetLook notYetLook(VersionContextAction action)
{
    const QString laterViews = QStringLiteral(
        "Open/Preview/Download options not yet implemented. Use Restore instead. Please vote in our Roadmap. Thank you !");
    switch (action) {
    case Action::open:
        return {QStringLiteral("open_in_new"), QStringLiteral("Open"),
                QStringLiteral("Option not yet implemented. Use Restore instead. Please vote in our Roadmap. Thank you !")};
    case Action::preview: return {QStringLiteral("visibility"), QStringLiteral("Preview"), laterViews};
    case Action::download: return {QStringLiteral("file_download"), QStringLiteral("Download"), laterViews};
    case Action::delete_:
    case Action::restore: break;
    }
    throw std::invalid_argument("Not a version view action: " + versionContextActionName(action).toStdString());
}

} // namespace

VersionNotYetAction::VersionNotYetAction(VersionContextAction action, const DriveService& drive, QList<EntryVersion> versions)
    : VersionAction(action, drive, std::move(versions), notYetLook(action).icon, notYetLook(action).label)
{
}

QCoro::Task<> VersionNotYetAction::run()
{
    showToast(translate(notYetLook(action()).toast));
    co_return;
}

VersionDeleteAction::VersionDeleteAction(const DriveService& drive, QList<EntryVersion> versions)
    : VersionAction(Action::delete_, drive, std::move(versions), QStringLiteral("delete"), QStringLiteral("Delete"))
{
}

// Needs at least one version, because the first one decides the message. showVersionActionSheet
// ensures this by returning early on an empty list.
QCoro::Task<> VersionDeleteAction::run()
{
    const EntryVersion& first = versions().first();
    // The explanation appears only for a delete marker that is also the latest version, as only
    // its removal brings the object back. An older marker, or a version with content, gets an
    // empty message and so the plain question.
    const QString message = first.isLatest && first.isDeleteMarker
        ? QStringLiteral("Removing delete marker will undelete the object and make the latest version visible again")
        : QString();
    // The dialog may call this again after a failure, so the versions are read from the action and
    // not moved out. It captures this, so the action must stay alive until the awaited dialog
    // completes.
    const std::function<QCoro::Task<>()> work = [this]() -> QCoro::Task<> {
        co_await drive().deleteVersionList(versions());
        showToast(translate(QStringLiteral("Entry deleted. Changes will be visible once screen is refreshed.")));
    };
    // Storage errors become a toast and leave the dialog open for another try; with nullopt any
    // other exception propagates out of the run.
    const PermanentDeleteFailure failureText = [](const std::exception& error) -> std::optional<QString> {
        if (const auto* storage = dynamic_cast<const SorviError*>(&error))
            return storage->message();
        return std::nullopt;
    };
    co_await confirmPermanentDelete(message, work, failureText);
}

VersionRestoreAction::VersionRestoreAction(const DriveService& drive, QList<EntryVersion> versions)
    : VersionAction(Action::restore, drive, std::move(versions), QStringLiteral("restore"), QStringLiteral("Restore"))
{
}

QCoro::Task<> VersionRestoreAction::run()
{
    {
        // The guard lives in its own block so that the progress dialog is gone before the success
        // toast. If the restore throws, the guard is still destroyed and the toast is skipped.
        ProgressDialogGuard progress([] {
            ProgressDialogOptions options;
            options.message = translate(QStringLiteral("Restoring..."));
            return options;
        }());
        co_await drive().restoreVersions(versions());
    }
    showToast(translate(QStringLiteral("Entry restored. Changes will be visible once screen is refreshed.")));
}

std::unique_ptr<VersionAction> createVersionAction(VersionContextAction action, const DriveService& drive,
                                                   QList<EntryVersion> versions)
{
    switch (action) {
    case Action::open:
    case Action::preview:
    case Action::download: return std::make_unique<VersionNotYetAction>(action, drive, std::move(versions));
    case Action::delete_: return std::make_unique<VersionDeleteAction>(drive, std::move(versions));
    case Action::restore: return std::make_unique<VersionRestoreAction>(drive, std::move(versions));
    }
    throw std::invalid_argument("No version action for the value " + std::to_string(int(action)));
}

// The marker test comes first, so a delete marker that is also the latest version still gets
// delete alone. The latest version with content loses restore, which would only copy the current
// content over itself.
QList<VersionContextAction> allowedVersionActions(const EntryVersion& version)
{
    if (version.isDeleteMarker)
        return {Action::delete_};
    QList<Action> allowed = allActions;
    if (version.isLatest)
        allowed.removeAll(Action::restore);
    return allowed;
}

QCoro::Task<std::optional<VersionContextAction>> showVersionActionSheet(QList<EntryVersion> versions,
                                                                        const DriveService& drive)
{
    if (versions.isEmpty())
        co_return std::nullopt;
    std::vector<std::unique_ptr<VersionAction>> actions;
    QVariantList rows;
    for (const Action value : allowedVersionActions(versions.first())) {
        // The list is copied for each action, not moved, because the next round of the loop needs
        // it again.
        actions.push_back(createVersionAction(value, drive, versions));
        const VersionAction& action = *actions.back();
        rows.append(sheetRowValue(int(value), versionContextActionName(value), action.icon(), translate(action.label())));
    }
    // Suspends until the sheet closes. The actions stay in this coroutine's frame meanwhile, ready
    // for the lookup below.
    const std::optional<int> chosen = co_await chooseSheetRow(rows);
    if (!chosen)
        co_return std::nullopt;
    // The rows were built from these same actions, so the chosen id matches one of them and the
    // result is used without an end check. With delete as the chosen row, int(Action::delete_) is
    // 3 and finds the VersionDeleteAction.
    const auto picked = std::find_if(actions.begin(), actions.end(),
                                     [&](const auto& action) { return int(action->action()) == *chosen; });
    // The returned task is dropped on purpose: the run outlives the sheet and reports its own failure.
    const QString logName = QStringLiteral("Version action ") + versionContextActionName((*picked)->action());
    // Ownership passes to the run here, leaving an empty pointer in the list; that is why the log
    // name is worked out beforehand.
    runChosenAction(std::move(*picked), logName);
    co_return static_cast<VersionContextAction>(*chosen);
}

} // namespace tessary
