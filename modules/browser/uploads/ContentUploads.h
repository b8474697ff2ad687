#pragma once

#include "browser/listing/DriveState.h"
#include "browser/uploads/FilePicker.h"
#include "browser/uploads/FolderUploads.h"
#include "browser/uploads/LocalFolderWalk.h"
#include "platform/DocumentTreeAccess.h"
#include "platform/MediaPicker.h"
#include "storage/StorageProfile.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>
#include <functional>
#include <memory>

namespace tessary {

class FeatureUsageReporter;
class ProfileSession;
class TransferManager;

// The pickers the add-content menu reads local files through; tests hand in stand-ins.
struct ContentPickers {
    std::unique_ptr<FilePicker> files;
    std::unique_ptr<MediaPicker> media;
    std::unique_ptr<DocumentTreeAccess> documentTrees;

    // This platform's: QtQuick.Dialogs for files and folders, the native host for media and
    // document trees (asked only where the platform has them).
    static ContentPickers ofPlatform();
};

// Closes the add-content sheet (nothing once it is gone).
using SheetCloser = std::function<void()>;

// The parent id of a file of a folder upload: the current folder's key (empty at the root), then
// the encrypted relative folder and "/". The relative folder is the parent folder of the chosen
// folder's name + "/" + the file's path below it; "\" counts as a separator where paths are
// Windows paths. A file directly in a chosen folder that has no name (a drive's root) goes into
// the current folder itself.
QString folderUploadParentId(const QString& folderId, const QString& folderName, const QString& pathBelowFolder,
                             const StorageProfile& profile);

// The uploads of the add-content menu: it picks local files and hands each to the transfer
// manager's waiting queue with the key prefix it lands under, or, on the web, streams the picked
// files up directly. Lives for the run: it also removes the copies an Android folder import made
// once no upload needs them.
class ContentUploads : public QObject {
    Q_OBJECT
public:
    // How long a picker may take before "Preparing to upload files" covers the wait.
    static constexpr std::chrono::milliseconds filePickerGrace{100};
    static constexpr std::chrono::milliseconds folderPickerGrace{300};
    // The tree a persisted grant is looked for before the folder chooser opens.
    static inline const QString defaultDocumentTree = QStringLiteral("~");

    // importCopyFolder: where an Android folder import copies the documents of the chosen tree
    // (a private folder of the app).
    ContentUploads(DriveState& driveState, TransferManager& transferManager, ProfileSession& session,
                   std::function<FeatureUsageReporter&()> usageReporter, ContentPickers pickers,
                   QString importCopyFolder);

    // Picks files; a grace period later the progress dialog covers the picker until it returns.
    // Then the dialog goes, the sheet closes, and the picked files are queued into the current
    // folder and the upload runner runs (streamed up on the web). Nothing picked: nothing more.
    QCoro::Task<> uploadPickedFiles(SheetCloser closeSheet);
    // The web's picked files: each streams to the current folder under its encrypted name, one
    // started after the other without waiting for the uploads; then "Queued :count item(s) for
    // upload." with "View".
    QCoro::Task<> uploadPickedStreams(QList<DroppedWebFile> files);
    // Picks a folder and queues every file below it, keeping the folder's own name as a folder of
    // the current one (on Android 10 and later through copies of a document tree); then one
    // upload run. No file found: "No files or no permissions to list files." and no run.
    QCoro::Task<> uploadPickedFolder(SheetCloser closeSheet);
    // Starts the phone's media picker, closes the sheet at once, and queues the returned file
    // into the folder shown when the picker returns, then runs the upload runner.
    QCoro::Task<> pickAndUploadMedia(PickedMediaKind kind, MediaPickSource source, SheetCloser closeSheet);

    // One entry of a folder upload: a file is queued under its parent id (true); a folder is
    // skipped silently; anything else is skipped with an INFO record naming its type.
    bool enqueueFolderFile(const WalkedEntry& entry, const QString& folderName, const QString& folderId);

    // Deletes the import copies no waiting or running upload refers to, and the folders left
    // empty. Copies still in use stay; they go once the upload run has ended, or at a later clear.
    void clearImportCopies();

    const QString& importCopyFolder() const { return importCopyFolder_; }

private:
    QCoro::Task<> walkPickedFolder(QString folder, QString folderId);
    QCoro::Task<> importDocumentTree(QString folderId, SheetCloser closeSheet);
    QCoro::Task<std::optional<DocumentTree>> grantedDocumentTree();
    // Tells the count of queued files and runs the queue, or tells that none was found.
    QCoro::Task<> runFolderUploads(int count);

    DriveState& driveState_;
    TransferManager& transferManager_;
    ProfileSession& session_;
    FolderUploads folderUploads_;
    ContentPickers pickers_;
    QString importCopyFolder_;
    bool copiesKept_ = false;
};

// The add-content uploads of the app, set by start-up; throws std::logic_error before.

} // namespace tessary
