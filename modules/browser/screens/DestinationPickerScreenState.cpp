/*
 * Drives a destination picker page: it names the folder shown and starts the move, copy or
 * new-folder work as coroutines handed to runReporting. Each action takes its context when the
 * button is pressed, and without one it does nothing.
 */
#include "browser/screens/DestinationPickerScreenState.h"

#include "browser/listing/DriveState.h"
#include "browser/editing/EntrySheet.h"
#include "browser/editing/MoveCopyClipboard.h"
#include "browser/editing/MoveCopyRun.h"
#include "browser/listing/ReportedRun.h"
#include "core/Translate.h"

namespace tessary {

namespace {

// The new folder is empty: it opens without a listing request.
QCoro::Task<> openCreatedFolder(EntryActionContext context)
{
    const QString kind = QStringLiteral("folder");
    const std::optional<RemoteEntry> created = co_await showEntrySheet(context, kind);
    if (!created)
        co_return;
    Location folder;
    initFolderLocation(folder, *created, std::nullopt, true);
    co_await context.parts.clipboard().openLocationInPicker(context, std::move(folder));
}

} // namespace

QString DestinationPickerScreenState::title() const
{
    const std::optional<RemoteEntry> folder =
        driveState() && driveState()->location() ? driveState()->location()->folderEntry : std::nullopt;
    // A folder's own name is shown untranslated, and a folder without a name gives an empty title.
    // "All Files" also stands in while no location is set.
    return folder ? folder->name.value_or(QString()) : translate(QStringLiteral("All Files"));
}

QString DestinationPickerScreenState::subtitle() const
{
    return translate(QStringLiteral("Choose a destination folder"));
}

bool DestinationPickerScreenState::hideCopy() const
{
    return services() && services()->get<MoveCopyClipboard>().hideCopy();
}

void DestinationPickerScreenState::place(const QString& moveType)
{
    const std::optional<EntryActionContext> context = actionContext();
    if (!context)
        return;
    // Anything other than "copy" counts as a move.
    const EntryMoveType type = moveType == QLatin1String("copy") ? EntryMoveType::copy : EntryMoveType::move;
    runReporting(placePickedEntries(*context, type),
                 type == EntryMoveType::move ? QStringLiteral("Moving") : QStringLiteral("Copying"));
}

void DestinationPickerScreenState::createFolder()
{
    if (const std::optional<EntryActionContext> context = actionContext())
        runReporting(openCreatedFolder(*context), QStringLiteral("Creating a folder"));
}

} // namespace tessary
