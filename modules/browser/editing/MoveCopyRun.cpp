/*
 * Carries out the move or copy once the user has settled on a destination. The folder shown in the
 * picker becomes the destination entry, canPlaceInto refuses impossible targets, and runCopyOrMove
 * then does the storage work, empties the clipboard and rebuilds the page stack down to the
 * destination. A storage error ends the run with a message.
 */
#include "browser/editing/MoveCopyRun.h"

#include "browser/listing/DriveState.h"
#include "browser/listing/FolderRouteArgs.h"
#include "core/Feedback.h"
#include "core/RouteTable.h"
#include "core/Router.h"
#include "core/Translate.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"
#include "storage/SorviError.h"
#include "transfers/EntryPath.h"

namespace tessary {

namespace {

const QString folderType = QStringLiteral("folder");

// Hides the progress dialog however the run ends.
class ProgressShown {
public:
    explicit ProgressShown(const QString& message)
    {
        ProgressDialogOptions options;
        options.message = translate(message);
        showProgressDialog(options);
    }
    ~ProgressShown() { hideProgressDialog(); }
    ProgressShown(const ProgressShown&) = delete;
    ProgressShown& operator=(const ProgressShown&) = delete;
};

// The home page alone, then the destination's folder pages one by one, each after the one below
// it is on the stack.
QCoro::Task<> showDestination(Router& router, DriveState& driveState, RemoteEntry destination)
{
    const QList<FolderPage> pages = destinationPages(destination, requireActiveProfile());
    co_await router.navigate(Router::Operation::Go, QStringLiteral("/"));
    for (const FolderPage& page : pages) {
        const QString path = locationOfNamedRoute(page.routeName, {}, {});
        const QVariant extra = FolderRouteArgs{page.location}.toExtra();
        co_await router.navigate(Router::Operation::Push, path, extra);
    }
    // The picker showed the root too, so the home page finds it open already and would keep the
    // listing from before the move.
    if (pages.isEmpty())
        co_await driveState.reload();
}

} // namespace

RemoteEntry pickerDestination(const std::optional<Location>& shown)
{
    if (shown && shown->folderEntry)
        return *shown->folderEntry;
    // The root has no entry of its own, so one is made up; its id is left unset, and keys built on
    // it start at the top of the bucket.
    RemoteEntry root;
    root.name = QString();
    root.filePath = QString();
    root.type = folderType;
    return root;
}

bool canPlaceInto(const QList<RemoteEntry>& entries, const RemoteEntry& destination)
{
    if (destination.type != folderType)
        return false;
    // An empty list passes, as there is nothing to refuse.
    for (const RemoteEntry& entry : entries) {
        // The entry already lies there: "a/x.txt" placed into "a/" would get its own key again.
        if (parentFolderKey(entry.id) == destination.id)
            return false;
        // Folder keys end with "/", so "a/" matches itself and "a/b/" below it but not its
        // neighbour "ab/".
        if (entry.isFolder() && destination.id.startsWith(entry.id))
            return false;
    }
    return true;
}

QList<FolderPage> destinationPages(const RemoteEntry& destination, const StorageProfile& profile)
{
    QString plainPath = destination.filePath.value_or(QString());
    while (plainPath.endsWith(QLatin1Char('/')))
        plainPath.chop(1);
    QList<FolderPage> pages;
    // Splitting an empty path would still give one empty segment, and with it a page for a folder
    // named "/".
    if (plainPath.isEmpty())
        return pages;
    QString runningPath;
    for (const QString& segment : plainPath.split(QLatin1Char('/'))) {
        // The path grows with each segment: "a/b/" is trimmed to "a/b" and gives pages for "a/"
        // and then "a/b/", outermost first, the order in which they are pushed.
        runningPath += segment + QLatin1Char('/');
        RemoteEntry folder;
        // The id is encrypted from the whole path so far, since a folder's key holds its parents
        // too.
        folder.id = encryptRemotePath(runningPath, profile);
        folder.name = segment;
        folder.filePath = runningPath;
        folder.type = folderType;
        FolderPage page;
        page.routeName = QStringLiteral("folder");
        initFolderLocation(page.location, folder);
        pages.append(page);
    }
    return pages;
}

QCoro::Task<> placePickedEntries(EntryActionContext context, EntryMoveType moveType)
{
    const QList<RemoteEntry> entries = context.parts.clipboard().entries();
    const RemoteEntry destination = pickerDestination(context.parts.driveState.location());
    if (!canPlaceInto(entries, destination)) {
        showSnackMessage(QStringLiteral("You cannot move or copy a file to itself or any of its subfolders."));
        co_return;
    }
    co_await runCopyOrMove(std::move(context), moveType, entries, destination);
}

QCoro::Task<> runCopyOrMove(EntryActionContext context, EntryMoveType moveType, QList<RemoteEntry> entries,
                            RemoteEntry destination)
{
    // Kept outside the block so that the message appears after the progress dialog is gone.
    std::optional<QString> storageFailure;
    {
        const ProgressShown progress(moveType == EntryMoveType::move ? QStringLiteral("Moving...")
                                                                     : QStringLiteral("Copying..."));
        DriveState& driveState = context.parts.driveState;
        try {
            co_await driveState.copyOrMoveEntries(entries, destination, moveType);
            // Reached after the storage work succeeded, so a failed run keeps the picked entries
            // for another try. It comes before the navigation, so the pages opened next no longer
            // find the clipboard picking.
            context.parts.clipboard().clear();
            co_await showDestination(context.router, driveState, destination);
        } catch (const SorviError& error) {
            // An error of another type passes through to the caller, and the destructor of
            // progress still hides the dialog.
            storageFailure = error.message();
        }
    }
    if (storageFailure)
        showSnackMessage(*storageFailure);
}

} // namespace tessary
