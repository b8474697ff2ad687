/*
 * Runs the deletes and restores of selected entries, with their dialogs, progress display and
 * listing updates. A run typically holds a RunProgress while it awaits the drive service, and
 * touches the listing only after the service call has returned, so a thrown error leaves the list
 * as it was. Questions to the user go through QML dialogs that are awaited in the same coroutine.
 * What is left to the caller varies: some runs clear the selection themselves, others leave that
 * and the reporting of errors to the action that started them.
 */
#include "browser/actions/EntryDeletion.h"

#include "browser/listing/DriveService.h"
#include "browser/listing/DriveState.h"
#include "core/ConfirmDialog.h"
#include "core/Feedback.h"
#include "core/QmlDialog.h"
#include "core/Translate.h"
#include "platform/Logger.h"
#include "storage/ProfileSession.h"
#include "storage/SorviError.h"

#include <QSet>

namespace tessary {

namespace {

// The progress dialog of one run, hidden (and the state's listeners told) however the run ends.
class RunProgress {
public:
    RunProgress(DriveState& state, const QString& message) : state_(state) { show(message); }
    // During an exception this runs before the awaiting caller resumes, so the progress dialog is
    // already gone when an error message is shown.
    ~RunProgress()
    {
        hideProgressDialog();
        state_.endEntryRun();
    }
    // A copy would hide the dialog and end the run a second time.
    RunProgress(const RunProgress&) = delete;
    RunProgress& operator=(const RunProgress&) = delete;

    static void show(const QString& message)
    {
        ProgressDialogOptions options;
        options.message = translate(message);
        showProgressDialog(options);
    }
    // Only one progress dialog shows at a time: a new text replaces the dialog.
    static void replace(const QString& message)
    {
        hideProgressDialog();
        show(message);
    }

private:
    DriveState& state_;
};

QStringList idsOf(const QList<RemoteEntry>& entries)
{
    QStringList ids;
    for (const RemoteEntry& entry : entries)
        ids.append(entry.id);
    return ids;
}

// Deletes under "Deleting..." and drops the entries from the listing.
QCoro::Task<> deleteSelection(DriveState& state, QList<RemoteEntry> entries, bool deleteLatest)
{
    RunProgress progress(state, QStringLiteral("Deleting..."));
    // If this throws, the two lines below are skipped, and both listing and selection stay as they
    // were.
    co_await state.driveService().deleteEntries(entries, deleteLatest);
    state.removeEntriesFromListing(idsOf(entries));
    state.clearSelection();
}

QCoro::Task<bool> askReplaceExisting(int existing)
{
    // The progress dialog makes way for the question and is shown again after the answer. The
    // static show is used because the RunProgress in restoreTrashEntries still exists and will
    // hide the new dialog at its end.
    hideProgressDialog();
    const QString message =
        QStringLiteral("%1 of the restored files already exist. Replacing them overwrites their current content.")
            .arg(existing);
    const std::optional<bool> replace =
        co_await showConfirmDialog(QStringLiteral("Replace"), message, QStringLiteral("Replace existing files?"));
    RunProgress::show(QStringLiteral("Restoring..."));
    // Closing the question without an answer counts as no, so existing files are not replaced by
    // default.
    co_return replace.value_or(false);
}

} // namespace

bool deletesLatestVersions(const StorageProfile& profile, bool hardDelete)
{
    // An unset supportVersioning counts as supported. A hard delete gives true for unset or true
    // and false for false; an ordinary delete gives false whatever the profile says.
    return hardDelete && profile.supportVersioning.value_or(true);
}

QString deleteConfirmationMessage(const StorageProfile& profile)
{
    // The presence of a managedUserId selects both texts, so the versioning and hard delete
    // sentences always come from the same pair.
    const bool managed = profile.managedUserId.has_value();
    const QString versioning = managed ? QStringLiteral("Your objects will be versioned according to your account settings.")
                                       : QStringLiteral("If your bucket supports versioning, your object will be versioned.");
    const QString hardDelete = managed
        ? QStringLiteral("Hard delete removes an object and won't keep version for a future restore.")
        : QStringLiteral("Hard delete removes an object and deletes its latest version.");
    return translate(QStringLiteral("Are you sure you want to delete selected objects?")) + u'\n' + translate(versioning)
        + QStringLiteral("\n\n") + translate(hardDelete);
}

QCoro::Task<> deleteWithConfirmation(DriveState& state, QList<RemoteEntry> entries)
{
    // Copied once before the dialog opens, so the text the user confirmed and the delete that
    // follows use the same profile, even if the active one changes meanwhile.
    const StorageProfile profile = requireActiveProfile();
    QVariantMap texts;
    texts.insert(QStringLiteral("title"), translate(QStringLiteral("Confirm deletion")));
    texts.insert(QStringLiteral("message"), deleteConfirmationMessage(profile));
    texts.insert(QStringLiteral("hardDeleteLabel"), translate(QStringLiteral("Hard delete")));
    texts.insert(QStringLiteral("cancelLabel"), translate(QStringLiteral("Cancel")));
    texts.insert(QStringLiteral("deleteLabel"), translate(QStringLiteral("Delete")));
    QString choice;
    {
        // The inner scope destroys the dialog session before deleteSelection puts up its progress
        // dialog.
        QmlDialogSession dialog(QUrl(QStringLiteral("qrc:/qml/browser/deletion/DeleteConfirmDialog.qml")), texts);
        choice = co_await dialog.nextChoice();
    }
    // An empty choice means the user backed out. Of the others, "hard" asks for a hard delete and
    // anything else is an ordinary one.
    if (choice.isEmpty())
        co_return;
    const bool hard = choice == QLatin1String("hard");
    std::optional<QString> hardDeleteFailure;
    try {
        co_await deleteSelection(state, entries, deletesLatestVersions(profile, hard));
    } catch (const SorviError& error) {
        // An ordinary delete leaves its storage error to the caller; for a hard delete the text is
        // kept and shown as a toast below, and the task then ends normally.
        if (!hard)
            throw;
        hardDeleteFailure = error.message();
    }
    if (hardDeleteFailure)
        showErrorToast(*hardDeleteFailure);
}

QCoro::Task<bool> restoreTrashEntries(DriveState& state, QList<RemoteEntry> entries)
{
    RunProgress progress(state, QStringLiteral("Restoring..."));
    const DriveService::ReplaceQuestion askReplace = askReplaceExisting;
    const bool restored = co_await state.driveService().restoreFromTrash(entries, askReplace);
    // When the service reports false the entries stay listed, and the caller gets the same result
    // to decide about the selection.
    if (restored)
        state.removeEntriesFromListing(idsOf(entries));
    co_return restored;
}

QCoro::Task<> restoreLastVersionsOfSelection(DriveState& state, QList<RemoteEntry> entries)
{
    RunProgress progress(state, QStringLiteral("Restoring..."));
    co_await state.driveService().restoreLastVersions(entries);
    // The selection is not cleared here; RestoreVersionAction does that once this task has
    // succeeded.
    state.removeEntriesFromListing(idsOf(entries));
}

// Expects the caller to hold a RunProgress: the static replace calls here put up dialogs that this
// function does not hide at its end.
QCoro::Task<QList<EntryVersion>> collectAndDeleteVersions(const DriveService& drive, QList<RemoteEntry> entries)
{
    QList<EntryVersion> versions;
    QSet<QString> versionIds;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The index is zero-based, so the second of five entries shows "Preparing 2 of 5...".
        RunProgress::replace(QStringLiteral("Preparing %1 of %2...").arg(i + 1).arg(entries.size()));
        const QList<EntryVersion> listed = co_await drive.listEntryVersions(entries.at(i).id, false, true);
        for (const EntryVersion& version : listed) {
            // An id that was already collected is skipped, so a version listed for two selected
            // entries enters the batch once.
            if (versionIds.contains(version.versionId))
                continue;
            versionIds.insert(version.versionId);
            versions.append(version);
        }
    }
    RunProgress::replace(QStringLiteral("Batch delete..."));
    co_await drive.deleteVersionList(versions);
    co_return versions;
}

QCoro::Task<bool> deleteAllVersionsOfSelection(DriveState& state, QList<RemoteEntry> entries)
{
    RunProgress progress(state, QStringLiteral("Deleting..."));
    const QList<EntryVersion> versions = co_await collectAndDeleteVersions(state.driveService(), entries);
    QStringList keys;
    // One key can have many versions but is kept once: versions with keys a, a and b give a and b.
    for (const EntryVersion& version : versions)
        if (!keys.contains(version.key))
            keys.append(version.key);
    state.removeEntriesFromListing(keys);
    // With entries a, b and c and versions found only for a and b, 2 is less than 3, so c is
    // logged as omitted. The run then returns false and keeps the selection.
    if (keys.size() < entries.size()) {
        QStringList omitted;
        for (const QString& id : idsOf(entries))
            if (!keys.contains(id) && !omitted.contains(id))
                omitted.append(id);
        instanceLogger().info(QStringLiteral("Delete version entries omitted: [") + omitted.join(QStringLiteral(", "))
                              + u']');
        showSnackMessage(QStringLiteral("Not all versions were deleted. Check logs for more details."));
        co_return false;
    }
    showSnackMessage(QStringLiteral("Removed all versions"));
    state.clearSelection();
    co_return true;
}

QCoro::Task<> confirmPermanentDelete(QString message, std::function<QCoro::Task<>()> work,
                                     PermanentDeleteFailure failureText)
{
    QVariantMap texts;
    texts.insert(QStringLiteral("title"), translate(QStringLiteral("Are you sure?")));
    texts.insert(QStringLiteral("message"), message.isEmpty() ? QString() : translate(message));
    texts.insert(QStringLiteral("confirmLabel"), translate(QStringLiteral("Delete permanently")));
    texts.insert(QStringLiteral("cancelLabel"), translate(QStringLiteral("Cancel")));
    QmlDialogSession dialog(QUrl(QStringLiteral("qrc:/qml/browser/deletion/DeletePermanentlyDialog.qml")), texts);
    // Each pass waits for one choice. Success or any choice other than "confirm" ends the loop,
    // while a failure with a text shows a toast and leaves the dialog open for another try.
    while (true) {
        const QString choice = co_await dialog.nextChoice();
        if (choice != QLatin1String("confirm"))
            co_return;
        std::optional<QString> failure;
        try {
            co_await work();
            dialog.close();
            co_return;
        } catch (const std::exception& error) {
            failure = failureText(error);
            // No text means the caller wants the exception itself; rethrowing leaves the loop and
            // destroys the dialog session on the way out.
            if (!failure)
                throw;
        }
        showErrorToast(*failure);
    }
}

} // namespace tessary
