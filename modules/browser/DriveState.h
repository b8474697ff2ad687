#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

class QIODevice;

namespace tessary {

class ProfileSession;
class DriveService;
class EntryCache;
class OfflineFilesStore;
class SearchIndex;
class TransferManager;

// One file dropped on a folder screen of the web app: no local path, only its name, its MIME type
// (empty when the browser did not know it), its length and its bytes.
struct DroppedWebFile {
    QString name;
    QString mimeType;
    std::function<QCoro::Task<qint64>()> length;
    // Opens the file's bytes for reading; the upload owns the device.
    std::function<std::unique_ptr<QIODevice>()> open;
};

// The browser's central state: the listing shown, the selection and the current location.
class DriveState : public QObject {
    Q_OBJECT
public:
    DriveState(DriveService& driveService, EntryCache& entryCache, SearchIndex& searchIndex,
               OfflineFilesStore& offlineFilesStore, ProfileSession& session, TransferManager& transferManager);

    // Clears the selection and the listing, then loads the current location again.
    QCoro::Task<> reload();
    // A profile change: empties the listing and clears the current location, without notifying.
    void clearForProfileChange();

    // The object key of the folder the browser shows ("folderId", ending with "/"), or "" at the
    // bucket root. The folder screens set it as they show a folder.
    const QString& currentFolderId() const { return currentFolderId_; }
    void setCurrentFolderId(QString folderId) { currentFolderId_ = std::move(folderId); }

    // Queues an upload of every path into the folder with that object key (all or none: a path
    // that names no file throws UploadSourceMissingError before anything is queued), and tells the
    // user how many were queued.
    void enqueueUploads(const QStringList& paths, const QString& folderId);
    // enqueueUploads into the current folder, then saveAndRunUploads without waiting for it.
    void enqueueUploadsAndRun(const QStringList& paths);
    // Writes the waiting queue, then runs the upload runner to its end.
    QCoro::Task<> saveAndRunUploads();
    // The web side of a drop (DriveStateWeb.cpp): each file streams to the current folder outside
    // the queue. Does nothing where drops carry paths instead of contents.
    QCoro::Task<> uploadDroppedWebFiles(QList<DroppedWebFile> items);

private:
    QCoro::Task<> uploadDroppedWebFile(DroppedWebFile item, int count);

    DriveService& driveService_;
    EntryCache& entryCache_;
    SearchIndex& searchIndex_;
    OfflineFilesStore& offlineFilesStore_;
    ProfileSession& session_;
    TransferManager& transferManager_;
    QString currentFolderId_;
};

} // namespace tessary
