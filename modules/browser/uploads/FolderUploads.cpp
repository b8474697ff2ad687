/*
 * Turns local paths into upload sources bound for a folder key and hands them to the transfer
 * manager, singly or as a batch. Sources are built before anything is handed over, so a path that
 * names no file ends the call with the queue untouched. Files added by the enqueue calls wait
 * until something runs the queue, which saveAndRunUploads does for a caller that awaits it.
 */
#include "browser/uploads/FolderUploads.h"

#include "browser/uploads/QueuedMultipartUsage.h"
#include "platform/Logger.h"
#include "storage/ProfileSession.h"
#include "transfers/FileUploadTask.h"
#include "transfers/TransferManager.h"
#include "transfers/TransfersNavigation.h"

#include <QFileInfo>

namespace tessary {

namespace {

// The upload of a local file; throws UploadSourceMissingError when the path names no file.
LocalFileRef uploadSource(const QString& path, const QString& folderKey)
{
    LocalFileRef file(path, UploadDestination::intoFolderKey(folderKey));
    // isFile is false for a folder, so the path of an existing folder is refused here too.
    if (!file.fingerprint || !QFileInfo(path).isFile())
        throw UploadSourceMissingError(path);
    return file;
}

QList<LocalFileRef> uploadSources(const QStringList& paths, const QString& folderKey)
{
    QList<LocalFileRef> files;
    for (const QString& path : paths)
        files.append(uploadSource(path, folderKey));
    return files;
}

// Runs the upload runner for a caller that does not wait, so that its failure is logged.
QCoro::Task<> runLogged(QCoro::Task<> task)
{
    // The caller drops the returned task, so an exception that got past this catch would reach
    // nobody.
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("The upload runner stopped"), QString::fromUtf8(error.what()));
    }
}

} // namespace

FolderUploads::FolderUploads(TransferManager& transferManager, ProfileSession& session,
                             std::function<FeatureUsageReporter&()> usageReporter)
    : transferManager_(transferManager), session_(session), usageReporter_(std::move(usageReporter))
{
}

void FolderUploads::enqueueUpload(const QString& path, const QString& folderKey)
{
    transferManager_.enqueueUploads({uploadSource(path, folderKey)});
    reportQueuedMultipartUpload(usageReporter_, QFileInfo(path).size(), session_.activeProfile());
}

void FolderUploads::enqueueUploads(const QStringList& paths, const QString& folderKey)
{
    transferManager_.enqueueUploads(uploadSources(paths, folderKey));
    reportQueued(paths);
}

void FolderUploads::enqueueUploadsAndRun(const QStringList& paths, const QString& folderKey)
{
    // Built before the report, so a missing path throws to the caller with nothing announced or
    // started.
    const QList<LocalFileRef> files = uploadSources(paths, folderKey);
    reportQueued(paths);
    runLogged(transferManager_.uploadFiles(files));
}

QCoro::Task<> FolderUploads::saveAndRunUploads()
{
    co_await transferManager_.runUploads();
}

void FolderUploads::reportQueued(const QStringList& paths)
{
    // Usage is reported file by file, but the snackbar comes once with the whole count: three
    // paths give one message saying 3.
    for (const QString& path : paths)
        reportQueuedMultipartUpload(usageReporter_, QFileInfo(path).size(), session_.activeProfile());
    showQueuedForUploadSnackbar(static_cast<int>(paths.size()));
}

} // namespace tessary
