/*
 * Carries out the actions of the entry menu. createEntryAction maps an enum value to its class,
 * whose constructor hands the base class a fixed icon and label, and run() then does the work on
 * the context and entries held by the object. The runs mostly forward to other features through
 * the context: the router, the clipboard, the offline store or the deletion functions. They differ
 * chiefly in which failures become a message on screen and which reach the caller, and in when the
 * selection is cleared. Several runs keep references into the action object, so it has to stay
 * alive until the returned task has finished.
 */
#include "browser/actions/EntryActions.h"

#include "browser/listing/DriveState.h"
#include "browser/actions/EntryDeletion.h"
#include "browser/actions/EntryDownloads.h"
#include "browser/editing/EntrySheet.h"
#include "browser/editing/MoveCopyClipboard.h"
#include "browser/preview/OpenWithSystemApp.h"
#include "browser/preview/PreviewDispatch.h"
#include "browser/listing/ReportedRun.h"
#include "browser/share/ShareLinkState.h"
#include "core/FeatureUsageReporter.h"
#include "core/Feedback.h"
#include "core/RouteTable.h"
#include "core/Router.h"
#include "core/Translate.h"
#include "core/UsageFeature.h"
#include "storage/AppError.h"
#include "storage/ProfileSession.h"
#include "storage/SorviError.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/TransfersNavigation.h"

#include <algorithm>
#include <functional>

namespace tessary {

namespace {

using Action = DriveContextAction;

// Material green 500, the colour of an entry kept offline.
const QColor keptOfflineGreen = QColor::fromRgba(0xFF4CAF50);

// The id is taken by value, so the coroutine has its own copy while it is suspended. The router is
// only referenced and has to outlive the push.
QCoro::Task<> pushFilePreview(Router& router, QString id, bool forceText)
{
    const QString location = filePreviewLocation(id, forceText);
    co_await router.navigate(Router::Operation::Push, location);
}

// Runs the work; an AppError (and, when asked, a SorviError) is shown as a snackbar with its
// message instead of reaching the menu.
QCoro::Task<> showingFailureAsSnack(std::function<QCoro::Task<>()> work, bool storageFailures)
{
    // Carries the text out of the handlers, so the snackbar is shown after the exception has been
    // dealt with. Exceptions of other types pass through to the caller.
    std::optional<QString> failure;
    try {
        co_await work();
    } catch (const AppError& error) {
        failure = error.message;
    } catch (const SorviError& error) {
        // Without the flag a storage error goes on to the caller unchanged, so each action picks
        // who reports it.
        if (!storageFailures)
            throw;
        failure = error.message();
    }
    if (failure)
        showSnackMessage(*failure);
}

QString shareLinkLocation()
{
    return locationOfNamedRoute(QStringLiteral("shareableLink"));
}

} // namespace

OpenAction::OpenAction(EntryActionContext context, QList<RemoteEntry> entries)
    : EntryAction(Action::open, std::move(context), std::move(entries), QStringLiteral("open_in_new"),
                  QStringLiteral("Open"))
{
}

// Not a coroutine itself: it returns the task of openWithSystemApp directly, so failures surface
// where the caller awaits that task.
QCoro::Task<> OpenAction::run()
{
    return openWithSystemApp(context(), firstEntry());
}

PreviewAction::PreviewAction(EntryActionContext context, QList<RemoteEntry> entries)
    : EntryAction(Action::preview, std::move(context), std::move(entries), QStringLiteral("visibility"),
                  QStringLiteral("Preview"))
{
}

// Shares its route with TextPreviewAction; only the last argument, which forces the text view,
// differs.
QCoro::Task<> PreviewAction::run()
{
    return pushFilePreview(context().router, firstEntry().id, false);
}

TextPreviewAction::TextPreviewAction(EntryActionContext context, QList<RemoteEntry> entries)
    : EntryAction(Action::previewAsText, std::move(context), std::move(entries), QStringLiteral("text_snippet"),
                  QStringLiteral("Preview as text"))
{
}

QCoro::Task<> TextPreviewAction::run()
{
    return pushFilePreview(context().router, firstEntry().id, true);
}

ShareLinkAction::ShareLinkAction(EntryActionContext context, QList<RemoteEntry> entries)
    : EntryAction(Action::shareableLink, std::move(context), std::move(entries), QStringLiteral("link"),
                  QStringLiteral("Share link"))
{
}

QCoro::Task<> ShareLinkAction::run()
{
    startFeatureUseReport(context().parts.usageReporter(), usageFeatureName(UsageFeature::sharing));
    // The share link state is shared through the context, so an earlier link is cleared before the
    // route opens; otherwise the screen could start with the link of another selection. The
    // entries travel with the navigation as its extra value.
    context().parts.shareLink().clearLink();
    co_await context().router.navigate(Router::Operation::Push, shareLinkLocation(), QVariant::fromValue(entries()));
}

RenameAction::RenameAction(EntryActionContext context, QList<RemoteEntry> entries)
    : EntryAction(Action::rename, std::move(context), std::move(entries), QStringLiteral("drive_file_rename_outline"),
                  QStringLiteral("Rename"))
{
}

QCoro::Task<> RenameAction::run()
{
    co_await showEntrySheet(context(), firstEntry());
}

MoveCopyAction::MoveCopyAction(EntryActionContext context, QList<RemoteEntry> entries)
    : MoveCopyAction(Action::move, std::move(context), std::move(entries), QStringLiteral("drive_file_move"),
                     QStringLiteral("Move / Copy"), false)
{
}

// Lets a subclass reuse run() under its own action value, icon and label. hideCopy is fixed here
// for the object's lifetime and is the only thing that changes what run() does.
MoveCopyAction::MoveCopyAction(DriveContextAction action, EntryActionContext context, QList<RemoteEntry> entries,
                               QString icon, QString label, bool hideCopy)
    : EntryAction(action, std::move(context), std::move(entries), std::move(icon), std::move(label)),
      hideCopy_(hideCopy)
{
}

QCoro::Task<> MoveCopyAction::run()
{
    // The clipboard belongs to the context's services rather than to this action; it receives the
    // entries together with the hideCopy choice.
    return context().parts.clipboard().start(context(), hideCopy_, entries());
}

CopyToOwnDriveAction::CopyToOwnDriveAction(EntryActionContext context, QList<RemoteEntry> entries)
    : MoveCopyAction(Action::copyToOwnDrive, std::move(context), std::move(entries), QStringLiteral("file_copy"),
                     QStringLiteral("Make a Copy"), true)
{
}

DeleteAction::DeleteAction(EntryActionContext context, QList<RemoteEntry> entries)
    : EntryAction(Action::delete_, std::move(context), std::move(entries), QStringLiteral("delete"),
                  QStringLiteral("Delete"))
{
}

QCoro::Task<> DeleteAction::run()
{
    // Called outside the wrapper below, so anything it throws goes to the caller instead of
    // becoming a snackbar. The returned profile is not needed here, as deleteWithConfirmation
    // fetches it again.
    requireActiveProfile();
    DriveState& state = context().parts.driveState;
    const std::function<QCoro::Task<>()> work = [&]() { return deleteWithConfirmation(state, entries()); };
    // Storage failures are included because deleteWithConfirmation rethrows those of an ordinary
    // delete. It shows those of a hard delete itself, so they don't arrive here a second time.
    co_await showingFailureAsSnack(work, true);
}

RestoreAction::RestoreAction(EntryActionContext context, QList<RemoteEntry> entries)
    : EntryAction(Action::restore, std::move(context), std::move(entries), QStringLiteral("restore"),
                  QStringLiteral("Restore"))
{
}

QCoro::Task<> RestoreAction::run()
{
    DriveState& state = context().parts.driveState;
    // This lambda is a coroutine that reads its captures after suspending, so the closure has to
    // outlive its task. The wrapper takes the function by value and keeps it in its own frame
    // until the work is done.
    const std::function<QCoro::Task<>()> work = [&]() -> QCoro::Task<> {
        const bool restored = co_await restoreTrashEntries(state, entries());
        // A restore that reports false keeps the selection, so the user can try again with the
        // same entries.
        if (restored)
            state.clearSelection();
    };
    // Only an AppError becomes a snackbar here; a SorviError is passed on to the caller.
    co_await showingFailureAsSnack(work, false);
}

RestoreVersionAction::RestoreVersionAction(EntryActionContext context, QList<RemoteEntry> entries)
    : EntryAction(Action::restoreVersion, std::move(context), std::move(entries), QStringLiteral("restore_page"),
                  QStringLiteral("Restore"))
{
}

QCoro::Task<> RestoreVersionAction::run()
{
    startFeatureUseReport(context().parts.usageReporter(), usageFeatureName(UsageFeature::restoreVersion));
    DriveState& state = context().parts.driveState;
    // Unlike the shared wrapper, this run turns every standard exception into a snackbar, so such
    // failures of the restore do not reach the caller.
    std::optional<QString> failure;
    try {
        co_await restoreLastVersionsOfSelection(state, entries());
        // Skipped when the restore throws, which leaves the entries selected.
        state.clearSelection();
    } catch (const AppError& error) {
        // AppError is caught ahead of the general handler so that its own message is shown rather
        // than the text of what().
        failure = error.message;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (failure)
        showSnackMessage(*failure);
}

DeleteForeverAction::DeleteForeverAction(EntryActionContext context, QList<RemoteEntry> entries)
    : EntryAction(Action::deleteForever, std::move(context), std::move(entries), QStringLiteral("delete_forever"),
                  QStringLiteral("Delete forever"))
{
}

QCoro::Task<> DeleteForeverAction::run()
{
    DriveState& state = context().parts.driveState;
    const std::function<QCoro::Task<>()> work = [&]() -> QCoro::Task<> {
        co_await deleteWithConfirmation(state, entries());
        state.clearSelection();
    };
    // A SorviError that deleteWithConfirmation rethrows goes on to the caller here, whereas
    // DeleteAction shows the same error as a snackbar.
    co_await showingFailureAsSnack(work, false);
}

DeleteVersionsForeverAction::DeleteVersionsForeverAction(EntryActionContext context, QList<RemoteEntry> entries)
    : EntryAction(Action::deleteVersionsForever, std::move(context), std::move(entries), QStringLiteral("delete_sweep"),
                  QStringLiteral("Delete all versions"))
{
}

QCoro::Task<> DeleteVersionsForeverAction::run()
{
    DriveState& state = context().parts.driveState;
    // The bool result is dropped: a run that omitted some entries has already shown its own
    // snackbar, and for the confirmation dialog it counts as finished. Only an exception keeps the
    // dialog open.
    const std::function<QCoro::Task<>()> work = [&]() -> QCoro::Task<> {
        co_await deleteAllVersionsOfSelection(state, entries());
    };
    // Returns a text for every exception it is given, so confirmPermanentDelete never rethrows for
    // this action; it shows the text and lets the user confirm again. A storage error with an
    // empty message falls back to its type name, so the toast is not blank.
    const PermanentDeleteFailure failureText = [](const std::exception& error) -> std::optional<QString> {
        if (const auto* storage = dynamic_cast<const SorviError*>(&error))
            return storage->message().isEmpty() ? QStringLiteral("SorviError") : storage->message();
        return QString::fromUtf8(error.what());
    };
    const QString noMessage;
    co_await confirmPermanentDelete(noMessage, work, failureText);
}

DownloadAction::DownloadAction(EntryActionContext context, QList<RemoteEntry> entries)
    : EntryAction(Action::download, std::move(context), std::move(entries), QStringLiteral("file_download"),
                  QStringLiteral("Download"))
{
}

QCoro::Task<> DownloadAction::run()
{
    return downloadEntries(context(), entries());
}

ZipDownloadAction::ZipDownloadAction(EntryActionContext context, QList<RemoteEntry> entries)
    : EntryAction(Action::downloadZip, std::move(context), std::move(entries), QStringLiteral("folder_zip"),
                  QStringLiteral("Download (zip)"))
{
}

QCoro::Task<> ZipDownloadAction::run()
{
    // Zipping is reported here only for selections without a folder: two files are reported, a
    // file and a folder are not. The zip is queued in both cases.
    if (!std::any_of(entries().begin(), entries().end(), [](const RemoteEntry& entry) { return entry.isFolder(); }))
        startFeatureUseReport(context().parts.usageReporter(), usageFeatureName(UsageFeature::zipping));
    return queueZipDownload(context(), entries());
}

ShowVersionsAction::ShowVersionsAction(EntryActionContext context, QList<RemoteEntry> entries)
    : EntryAction(Action::showVersions, std::move(context), std::move(entries), QStringLiteral("history"),
                  QStringLiteral("Show versions"))
{
}

QCoro::Task<> ShowVersionsAction::run()
{
    // The route percent-encodes the key as one path segment and decodes it back unchanged.
    const QString location = locationOfNamedRoute(QStringLiteral("versions"), {{QStringLiteral("path"), firstEntry().id}});
    co_await context().router.navigate(Router::Operation::Push, location);
}

ToggleOfflineAction::Look ToggleOfflineAction::lookFor(const EntryActionContext& context,
                                                       const QList<RemoteEntry>& entries)
{
    const QStringList& offlineIds = context.parts.offlineFiles.offlineIds();
    // One entry that is not kept is enough for the "Make available offline" label: with ids a and
    // b selected and only a stored, the test fails. An empty list passes it, as all_of is true
    // when there is nothing to check.
    const bool allKept = std::all_of(entries.begin(), entries.end(),
                                     [&](const RemoteEntry& entry) { return offlineIds.contains(entry.id); });
    if (allKept)
        return {QStringLiteral("Available offline"), keptOfflineGreen};
    return {QStringLiteral("Make available offline"), std::nullopt};
}

ToggleOfflineAction::ToggleOfflineAction(EntryActionContext context, QList<RemoteEntry> entries)
    // Copies, not moves: the parameters may be built before the look is worked out.
    : ToggleOfflineAction(lookFor(context, entries), context, entries)
{
}

// Exists so that the label and colour can be worked out before the base class is built, as the
// base takes both in its constructor.
ToggleOfflineAction::ToggleOfflineAction(Look look, EntryActionContext context, QList<RemoteEntry> entries)
    : EntryAction(Action::toggleOffline, std::move(context), std::move(entries), QStringLiteral("offline_pin"),
                  std::move(look.label), look.iconColor)
{
}

QCoro::Task<> ToggleOfflineAction::run()
{
    OfflineFilesStore& store = context().parts.offlineFiles;
    DriveState& drive = context().parts.driveState;
    // The store is asked again here instead of relying on the label, which was settled when the
    // action was built and may be out of date by now.
    QList<RemoteEntry> missing;
    for (const RemoteEntry& entry : entries()) {
        if (!store.isMarkedOffline(entry))
            missing.append(entry);
    }
    // A mixed selection is completed rather than flipped. With three entries of which one is kept,
    // the other two are made offline and the kept one is left alone; only when nothing is missing
    // are the copies removed.
    if (!missing.isEmpty()) {
        store.makeOffline(missing);
        SnackOptions options;
        options.action = SnackAction{translate(QStringLiteral("Transfers")),
                                     [] { openTransfersScreen(TransfersTab::running); }};
        showSnackMessage(QStringLiteral("Making files offline."), options);
        // Ends the run before the removal part and leaves the selection as it was.
        co_return;
    }
    // Not awaited, so the listing, snackbar and selection changes below do not wait for this
    // task's result. The text tells runReporting what the work was.
    runReporting(store.removeOffline(entries()), QStringLiteral("Removing the offline copies"));
    // In the offline root the entries no longer belong to the list once their copies go, so they
    // are taken out of it. In other locations the entries still exist and stay listed. The
    // location is tested first because there may be none.
    if (drive.location() && drive.location()->kind == LocationKind::OfflineRootLocation) {
        QStringList ids;
        for (const RemoteEntry& entry : entries())
            ids.append(entry.id);
        drive.removeEntriesFromListing(ids, true);
    }
    showSnackMessage(QStringLiteral("Files will no longer be available offline"));
    drive.clearSelection();
}

// Each call returns a new object owned by the caller. Context and entries are moved into it, which
// is fine because exactly one case runs.
std::unique_ptr<EntryAction> createEntryAction(DriveContextAction action, EntryActionContext context,
                                               QList<RemoteEntry> entries)
{
    // There is no default case, so a compiler can warn when a new enum value has no class here.
    switch (action) {
    case Action::open: return std::make_unique<OpenAction>(std::move(context), std::move(entries));
    case Action::preview: return std::make_unique<PreviewAction>(std::move(context), std::move(entries));
    case Action::previewAsText: return std::make_unique<TextPreviewAction>(std::move(context), std::move(entries));
    case Action::shareableLink: return std::make_unique<ShareLinkAction>(std::move(context), std::move(entries));
    case Action::rename: return std::make_unique<RenameAction>(std::move(context), std::move(entries));
    case Action::move: return std::make_unique<MoveCopyAction>(std::move(context), std::move(entries));
    case Action::delete_: return std::make_unique<DeleteAction>(std::move(context), std::move(entries));
    case Action::restore: return std::make_unique<RestoreAction>(std::move(context), std::move(entries));
    case Action::restoreVersion: return std::make_unique<RestoreVersionAction>(std::move(context), std::move(entries));
    case Action::deleteForever: return std::make_unique<DeleteForeverAction>(std::move(context), std::move(entries));
    case Action::deleteVersionsForever:
        return std::make_unique<DeleteVersionsForeverAction>(std::move(context), std::move(entries));
    case Action::copyToOwnDrive: return std::make_unique<CopyToOwnDriveAction>(std::move(context), std::move(entries));
    case Action::download: return std::make_unique<DownloadAction>(std::move(context), std::move(entries));
    case Action::downloadZip: return std::make_unique<ZipDownloadAction>(std::move(context), std::move(entries));
    case Action::showVersions: return std::make_unique<ShowVersionsAction>(std::move(context), std::move(entries));
    case Action::toggleOffline: return std::make_unique<ToggleOfflineAction>(std::move(context), std::move(entries));
    }
    // Reached when the value matches no case, for example an int cast to the enum that is not one
    // of its values.
    throw std::invalid_argument("No entry action for the value " + std::to_string(int(action)));
}

} // namespace tessary
