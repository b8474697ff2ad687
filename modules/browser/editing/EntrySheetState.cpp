/*
 * Runs one submission of the name dialog at a time through performAction, which renames when an
 * entry was given and creates otherwise. The outcome lands in result_ or, for a storage error, in
 * serverErrors_ under the name field, and the changed signal tells the dialog to read its
 * properties again. The dialog's opener waits for busy to clear before it lets go of this object,
 * so setBusy(false) has to be reached on failure too.
 */
#include "browser/editing/EntrySheetState.h"

#include "browser/listing/DriveState.h"
#include "browser/listing/ReportedRun.h"
#include "core/Feedback.h"
#include "core/Translate.h"
#include "storage/SorviError.h"

#include <exception>
#include <stdexcept>

namespace tessary {

namespace {

const QString folderKind = QStringLiteral("folder");

// The removal of the copied versions failed after the rename itself succeeded: the user hears of
// it, the new name stays.
void showLateRenameFailure(const QString& message)
{
    showErrorToast(message);
}

} // namespace

// kind_ is declared before entry_ and so initialised first, while the parameter still holds the
// entry; with the members swapped it would read a moved-from entry.
EntrySheetState::EntrySheetState(DriveState& driveState, QString kind, std::optional<RemoteEntry> entry,
                                 QObject* parent)
    : QObject(parent), driveState_(driveState), kind_(entry ? entry->type : std::move(kind)), entry_(std::move(entry))
{
}

QString EntrySheetState::title() const
{
    // Entries of every media kind are files here.
    const QString noun = kind_ == folderKind ? folderKind : QStringLiteral("file");
    return translate(actionWord() + u' ' + noun);
}

QString EntrySheetState::actionLabel() const
{
    return translate(actionWord());
}

QString EntrySheetState::actionWord() const
{
    return entry_ ? QStringLiteral("Rename") : QStringLiteral("Create");
}

QString EntrySheetState::initialName() const
{
    return entry_ ? entry_->name.value_or(QString()) : QString();
}

void EntrySheetState::submitName(const QString& text)
{
    runReporting(submit(text), QStringLiteral("Naming the entry"));
}

QCoro::Task<> EntrySheetState::submit(QString fieldText)
{
    // A message left from the last attempt would make validate() fail and block each retry.
    serverErrors_.clear();
    Q_EMIT changed();
    if (!validate())
        co_return;
    savedValues_.insert(nameField, fieldText);

    showProgressDialog();
    setBusy(true);
    // Held until the dialog is hidden and busy cleared, then thrown on, so both endings share one
    // cleanup.
    std::exception_ptr failure;
    try {
        const QString name = savedValues_.value(nameField);
        result_ = co_await performAction(name, kind_);
        // result_ is set before this signal because the dialog closes on it with result().
        Q_EMIT finished();
    } catch (const SorviError& error) {
        serverErrors_.insert(nameField, error.message());
        // Called for its changed signal, which makes the stored message appear; the answer is not
        // needed.
        validate();
    } catch (...) {
        failure = std::current_exception();
    }
    hideProgressDialog();
    // Comes after hiding the progress dialog, since this signal can resume the opener's wait.
    setBusy(false);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<RemoteEntry> EntrySheetState::performAction(QString name, QString kind)
{
    if (entry_) {
        const DriveService::LateFailureReport report = showLateRenameFailure;
        const RemoteEntry entry = *entry_;
        co_return co_await driveState_.renameEntry(report, entry, std::move(name));
    }
    if (kind == folderKind)
        co_return co_await driveState_.createFolder(std::move(name));
    if (kind == QLatin1String("file"))
        co_return co_await driveState_.createFile(std::move(name));
    throw std::invalid_argument(("Invalid fileType: " + kind).toStdString());
}

bool EntrySheetState::validate()
{
    Q_EMIT changed();
    return !serverErrors_.contains(nameField);
}

void EntrySheetState::setBusy(bool busy)
{
    busy_ = busy;
    Q_EMIT changed();
}

} // namespace tessary
