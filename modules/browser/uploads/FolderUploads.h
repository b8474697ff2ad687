#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

class QIODevice;

namespace tessary {

class FeatureUsageReporter;
class ProfileSession;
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

// The one way files go up into a folder from the browser (the add-content sheet, a drop on a
// folder screen): local files join the transfer manager's upload queue, the web's files (contents,
// no path) stream up outside it. The listing hears of each uploaded file from the transfer manager,
// not from here. folderKey is the object key of the folder ("" for the bucket root).
class FolderUploads {
public:
    // The usage reporter is asked for only when a queued file reports its multipart upload.
    FolderUploads(TransferManager& transferManager, ProfileSession& session,
                  std::function<FeatureUsageReporter&()> usageReporter);

    // Queues an upload of the file, without saving the queue, running it or telling the user;
    // throws UploadSourceMissingError when the path names no file.
    void enqueueUpload(const QString& path, const QString& folderKey);
    // Queues an upload of every path (all or none: a path that names no file throws
    // UploadSourceMissingError before anything is queued), and tells the user how many were queued.
    void enqueueUploads(const QStringList& paths, const QString& folderKey);
    // enqueueUploads, then writes the waiting queue and runs the upload runner
    // (TransferManager::uploadFiles) without waiting for it (its failure is logged).
    void enqueueUploadsAndRun(const QStringList& paths, const QString& folderKey);
    // Writes the waiting queue, then runs the upload runner to its end (TransferManager::runUploads).
    QCoro::Task<> saveAndRunUploads();

    // The web side of a drop: each file streams to the folder outside the queue. Does nothing
    // where drops carry paths instead of contents.
    QCoro::Task<> uploadDroppedWebFiles(QList<DroppedWebFile> items, QString folderKey);
    // Starts streaming one web file of that length to the folder under its name (encrypted as the
    // active profile has it), without waiting for the upload. Throws NoActiveProfileError without
    // an active profile, and what opening the file throws.
    void startWebFileUpload(DroppedWebFile item, qint64 size, const QString& folderKey);

private:
    // Tells the user (and the usage report) of the queued files.
    void reportQueued(const QStringList& paths);
    QCoro::Task<> uploadDroppedWebFile(DroppedWebFile item, int count, QString folderKey);

    TransferManager& transferManager_;
    ProfileSession& session_;
    std::function<FeatureUsageReporter&()> usageReporter_;
};

} // namespace tessary
