/*
 * Supplies the destination picker with its texts and starts the move or copy into the chosen
 * folder. It keeps no state here: the folder comes from the drive state and the copy option from
 * the clipboard service, and a missing one leads to a default.
 */
#include "browser/DestinationPickerScreenState.h"

#include "browser/DriveState.h"
#include "browser/MoveCopyClipboard.h"
#include "browser/MoveCopyRun.h"
#include "browser/ReportedRun.h"
#include "core/Translate.h"

namespace tessary {

QString DestinationPickerScreenState::title() const
{
    // Without a drive state, a location or a folder entry the root's title is shown; a folder
    // entry lacking a name gives an empty title.
    const std::optional<RemoteEntry> folder =
        driveState() && driveState()->location() ? driveState()->location()->folderEntry : std::nullopt;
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
    // Anything but "copy" is taken as a move.
    const EntryMoveType type = moveType == QLatin1String("copy") ? EntryMoveType::copy : EntryMoveType::move;
    runReporting(placePickedEntries(*context, type),
                 type == EntryMoveType::move ? QStringLiteral("Moving") : QStringLiteral("Copying"));
}

void DestinationPickerScreenState::createFolder() {}

} // namespace tessary
