/*
 * Takes what the user picks, as files, a folder, a document tree or camera and gallery media, and
 * puts it into the upload queue. Files and media go to the folder that is current once the picker
 * has returned, while folder uploads fix their target before it opens. Both folder routes meet in
 * enqueueFolderFile and runFolderUploads. The document-tree route first copies each document into
 * the import folder, and clearImportCopies removes those copies afterwards, sparing the ones the
 * queue still refers to. Spared copies get another clearing when the uploads finish.
 */
#include "browser/uploads/ContentUploads.h"

#include "core/Feedback.h"
#include "core/Translate.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"
#include "transfers/EntryPath.h"
#include "transfers/TransferManager.h"
#include "transfers/TransfersNavigation.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSet>
#include <QTimer>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tessary {

namespace {


// Shows "Preparing to upload files" once the grace period has passed, until dismissed (by the
// picker's return or the user's back action); a picker that returns within it never shows the
// dialog. Only the dialog this one opened is hidden.
class PickerProgress {
public:
    // With shown false the timer is not started, so no dialog appears and dismiss has nothing to
    // do.
    PickerProgress(std::chrono::milliseconds grace, bool shown)
    {
        if (!shown)
            return;
        timer_.setSingleShot(true);
        // The lambda holds this, which is why the class cannot be copied. The connection ends with
        // timer_, a member, so it cannot fire after the object is gone.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            ProgressDialogOptions options;
            options.message = QStringLiteral("Preparing to upload files");
            // The back action (Escape) closes it: a picker that never answers must not lock the app.
            options.dismissible = true;
            dialog_.emplace(options);
        });
        timer_.start(grace);
    }
    // Covers the ways out that skip the explicit dismiss, such as a picker that throws.
    ~PickerProgress() { dismiss(); }
    PickerProgress(const PickerProgress&) = delete;
    PickerProgress& operator=(const PickerProgress&) = delete;

    void dismiss()
    {
        // Stopped first so that a pending timeout cannot open the dialog after it was dismissed.
        // Calling this again does no harm.
        timer_.stop();
        dialog_.reset();
    }

private:
    QTimer timer_;
    std::optional<ProgressDialogGuard> dialog_;
};

void showNoFilesFound() { showToast(translate(QStringLiteral("No files or no permissions to list files."))); }

// The copies the queue still needs: those of waiting uploads and of uploads the runner took and
// has not ended.
QSet<QString> pathsInUse(const TransferManager& manager)
{
    // Paths are cleaned here and again in clearImportCopies, because the two sets are compared as
    // plain strings.
    QSet<QString> paths;
    for (const UploadTransfer& item : manager.waitingQueue())
        if (item.fileUpload.path)
            paths.insert(QDir::cleanPath(*item.fileUpload.path));
    // This map also holds transfers that are no uploads, for which get_if gives null, and uploads
    // that have ended, which the status test leaves out.
    for (const QString& key : manager.transfers().keys()) {
        const auto* upload = std::get_if<UploadTransfer>(manager.transfers().find(key));
        if (upload && upload->fileUpload.path &&
            (upload->status == TransferQueueStatus::waiting || upload->status == TransferQueueStatus::inProgress))
            paths.insert(QDir::cleanPath(*upload->fileUpload.path));
    }
    return paths;
}

// Removes the folders below root (and root) that hold nothing any more, deepest first.
void removeEmptyFolders(const QString& root)
{
    // The folders are gathered before the first one is removed, so the iterator does not walk a
    // tree that is changing under it.
    QStringList folders;
    QDirIterator it(root, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        folders.append(it.next());
    folders.append(root);
    // A child's path is longer than its parent's, so sorting by length puts children first:
    // "/c/a/b" with 6 characters goes before "/c/a" with 4. The parent is then already empty when
    // its turn comes.
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : folders)
        QDir().rmdir(folder); // refuses a folder that still holds something
}

} // namespace

ContentPickers ContentPickers::ofPlatform()
{
    return {std::make_unique<DialogFilePicker>(), std::make_unique<HostMediaPicker>(),
            std::make_unique<HostDocumentTreeAccess>()};
}

// Gives the remote id of the folder a file goes into. With folderId "docs/", folderName "Trip" and
// the path "day1/a.jpg", the joined path is "Trip/day1/a.jpg" and its last slash is at 9. The
// result is "docs/", then "Trip/day1" encrypted, then "/". folderId is used as it is; only the
// part below it is encrypted.
QString folderUploadParentId(const QString& folderId, const QString& folderName, const QString& pathBelowFolder,
                             const StorageProfile& profile)
{
    QString below = pathBelowFolder;
    // Limited to Windows paths because elsewhere a backslash can be part of a file name.
    if (Platform::usesWindowsPaths())
        below.replace(u'\\', u'/');
    const QString inFolder = folderName.isEmpty() ? below : folderName + u'/' + below;
    const qsizetype slash = inFolder.lastIndexOf(u'/');
    // No slash, or only a leading one, means the file lies directly in the target folder; "a.jpg"
    // with an empty folder name is such a case.
    if (slash <= 0)
        return folderId;
    return folderId + encryptRemotePath(inFolder.left(slash), profile) + u'/';
}

ContentUploads::ContentUploads(DriveState& driveState, TransferManager& transferManager, ProfileSession& session,
                               std::function<FeatureUsageReporter&()> usageReporter, ContentPickers pickers,
                               QString importCopyFolder)
    : driveState_(driveState),
      transferManager_(transferManager),
      session_(session),
      folderUploads_(transferManager, session, std::move(usageReporter)),
      pickers_(std::move(pickers)),
      importCopyFolder_(std::move(importCopyFolder))
{
    // Copies kept for their uploads go once the run that took them has emptied the queue.
    connect(&transferManager_, &TransferManager::uploadsFinished, this, [this] {
        // Without kept copies a finished run has nothing to clear, so ordinary uploads do not scan
        // the import folder.
        if (copiesKept_)
            clearImportCopies();
    });
}

QCoro::Task<> ContentUploads::uploadPickedFiles(SheetCloser closeSheet)
{
    PickerProgress progress(filePickerGrace, true);
    const PickedFiles picked = co_await pickers_.files->pickFiles();
    progress.dismiss();
    closeSheet();
    if (picked.isEmpty())
        co_return;
    // Streams take precedence: when there are some, the paths of the same pick are not used.
    if (!picked.streams.isEmpty())
        co_await uploadPickedStreams(picked.streams);
    else
        folderUploads_.enqueueUploadsAndRun(picked.paths, driveState_.currentFolderId());
}

QCoro::Task<> ContentUploads::uploadPickedFolder(SheetCloser closeSheet)
{
    // Read before the first wait, so moving to another folder while the picker is open does not
    // change where the upload goes.
    const QString folderId = driveState_.currentFolderId();
    if (!Platform::supportsLocalFiles())
        co_return;
    if (Platform::importsFoldersThroughDocumentTrees()) {
        co_await importDocumentTree(folderId, std::move(closeSheet));
        co_return;
    }
    PickerProgress progress(folderPickerGrace, Platform::showsFolderPickerPreparation());
    const std::optional<QString> folder = co_await pickers_.files->pickDirectory();
    progress.dismiss();
    closeSheet();
    if (!folder)
        co_return;
    co_await walkPickedFolder(*folder, folderId);
}

QCoro::Task<> ContentUploads::walkPickedFolder(QString folder, QString folderId)
{
    // cleanPath drops a trailing slash, without which fileName would be empty: "/home/Trip/"
    // becomes "/home/Trip" and gives "Trip".
    const QString folderName = QFileInfo(QDir::cleanPath(folder)).fileName();
    int count = 0;
    walkLocalFolder(folder, [&](const WalkedEntry& entry) {
        if (enqueueFolderFile(entry, folderName, folderId))
            ++count;
    });
    co_await runFolderUploads(count);
}

// Returns true only when a file was queued, which is what the callers count. Folders are not
// queued themselves; they exist remotely through the parent ids of their files, so an empty folder
// leaves no trace.
bool ContentUploads::enqueueFolderFile(const WalkedEntry& entry, const QString& folderName, const QString& folderId)
{
    switch (entry.kind) {
    case LocalEntryKind::folder:
        return false;
    case LocalEntryKind::other:
        instanceLogger().info(QStringLiteral("Skipping (") + entry.path + QStringLiteral(") unsupported file type: ") +
                              entry.type);
        return false;
    case LocalEntryKind::file:
        break;
    }
    // Read anew for every file, so each path is encrypted with the profile active at that moment.
    // The throw ends the walk midway, before runFolderUploads is reached.
    const std::optional<StorageProfile>& profile = session_.activeProfile();
    if (!profile)
        throw NoActiveProfileError();
    const QString parentId = folderUploadParentId(folderId, folderName, entry.pathBelowFolder, *profile);
    folderUploads_.enqueueUpload(entry.path, parentId);
    return true;
}

QCoro::Task<> ContentUploads::runFolderUploads(int count)
{
    // Also the outcome when entries were found but none of them was a regular file.
    if (count == 0) {
        showNoFilesFound();
        co_return;
    }
    showQueuedForUploadSnackbar(count);
    co_await folderUploads_.saveAndRunUploads();
}

QCoro::Task<> ContentUploads::pickAndUploadMedia(PickedMediaKind kind, MediaPickSource source, SheetCloser closeSheet)
{
    // A QCoro task starts when it is called, so the picker is already under way when the sheet
    // closes. A failure stays in the task and is thrown at the co_await below, by which time the
    // sheet has been told to close.
    QCoro::Task<std::optional<QString>> pick = pickers_.media->pickMedia(kind, source);
    closeSheet();
    const std::optional<QString> path = co_await std::move(pick);
    if (path)
        folderUploads_.enqueueUploadsAndRun({*path}, driveState_.currentFolderId());
}

// ---- the Android folder import ----

QCoro::Task<std::optional<DocumentTree>> ContentUploads::grantedDocumentTree()
{
    // Any failure of the grant counts as no grant.
    try {
        // A grant kept from earlier is used without asking; the user is asked to choose a tree
        // only when there is none.
        std::optional<DocumentTree> tree = co_await pickers_.documentTrees->persistedTree(defaultDocumentTree);
        if (!tree)
            tree = co_await pickers_.documentTrees->chooseTree();
        co_return tree;
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("No document tree granted"), QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

QCoro::Task<> ContentUploads::importDocumentTree(QString folderId, SheetCloser closeSheet)
{
    PickerProgress progress(folderPickerGrace, Platform::showsFolderPickerPreparation());
    const std::optional<DocumentTree> tree = co_await grantedDocumentTree();
    progress.dismiss();
    closeSheet();
    // No tree covers a declined choice and a failed grant alike, since grantedDocumentTree turns
    // exceptions into an empty result.
    if (!tree) {
        showErrorToast(translate(QStringLiteral("No permissions to list files.")));
        co_return;
    }
    const std::optional<QStringList> uris = co_await pickers_.documentTrees->listDocuments(*tree);
    // Null differs from an empty list: an empty one goes on, queues nothing and ends in the toast
    // about no files.
    if (!uris) {
        Logger(QStringLiteral("Instance")).warning(QStringLiteral("NULL uriPaths"));
        co_return;
    }
    const QString folderName = lastPathSegment(tree->folderPath);
    const QDir copies(importCopyFolder_);
    int count = 0;
    for (const QString& uri : *uris) {
        LocalDocumentCopy copy;
        try {
            copy = co_await pickers_.documentTrees->copyDocument(uri, importCopyFolder_);
        } catch (const DocumentCopyRefusedError& error) {
            instanceLogger().warning(QStringLiteral("Skipping a document the platform refused to copy"),
                                     QString::fromUtf8(error.what()));
            // Only a refusal skips a single document; any other exception from the copy ends the
            // import.
            continue;
        }
        // The path relative to the import folder stands in for the path below the picked folder. A
        // copy at "/tmp/in/day1/a.jpg" under "/tmp/in" gives "day1/a.jpg", so the remote folders
        // follow the layout of the copies.
        const WalkedEntry entry{copy.path, copies.relativeFilePath(copy.path), copy.kind, copy.type};
        if (enqueueFolderFile(entry, folderName, folderId))
            ++count;
    }
    // The run ends at once when one was already going; the copies it still needs are kept.
    std::exception_ptr failure;
    try {
        co_await runFolderUploads(count);
    } catch (...) {
        // Held back so that the copies are cleared whether the run returns or throws; the caller
        // still gets the failure afterwards.
        failure = std::current_exception();
    }
    clearImportCopies();
    if (failure)
        std::rethrow_exception(failure);
}

void ContentUploads::clearImportCopies()
{
    if (!QFileInfo(importCopyFolder_).isDir())
        return;
    instanceLogger().info(QStringLiteral("Clearing the import copies in ") + importCopyFolder_);
    // Taken once before the deletions. A file missing from this set is removed, so the uploads
    // must already be in the queue when this runs.
    const QSet<QString> inUse = pathsInUse(transferManager_);
    int kept = 0;
    QDirIterator it(importCopyFolder_, QDir::Files | QDir::System | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = QDir::cleanPath(it.next());
        if (inUse.contains(path))
            ++kept;
        else
            QFile::remove(path);
    }
    // Runs after the files are gone, so that folders which held only finished copies are empty and
    // can be removed; those with a kept copy stay.
    removeEmptyFolders(importCopyFolder_);
    // Arms the uploadsFinished handler from the constructor, which comes back here for the kept
    // copies. Once none is left the flag is false and the handler rests.
    copiesKept_ = kept > 0;
    instanceLogger().info(QStringLiteral("Cleared the import copies; %1 kept for their uploads").arg(kept));
}

} // namespace tessary
