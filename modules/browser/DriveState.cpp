/*
 * Keeps the browser's current folder and turns local paths into queued uploads. Paths are checked
 * and queued first, then the waiting queue is written and the runner started, so a run begins from
 * a saved queue. Errors in checking reach the caller at once, while errors from a run that nobody
 * waits for end in the log.
 */
#include "browser/DriveState.h"

#include "browser/QueuedMultipartUsage.h"
#include "core/ServicesNotAvailable.h"
#include "platform/Logger.h"
#include "storage/ProfileSession.h"
#include "transfers/FileUploadTask.h"
#include "transfers/TransferManager.h"
#include "transfers/TransfersNavigation.h"
#include "transfers/UploadRunner.h"

#include <QFileInfo>

namespace tessary {

namespace {

// Runs the upload runner for a caller that does not wait, so that its failure is logged.
QCoro::Task<> runLogged(QCoro::Task<> task)
{
    // A QCoro task starts when it is called and goes on after its handle is dropped, so without
    // this catch a failure nobody awaits would be lost. The awaited task is a by-value parameter
    // and stays alive in this frame.
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("The upload runner stopped"), QString::fromUtf8(error.what()));
    }
}

} // namespace

DriveState::DriveState(DriveService& driveService, EntryCache& entryCache, SearchIndex& searchIndex,
                       OfflineFilesStore& offlineFilesStore, ProfileSession& session,
                       TransferManager& transferManager)
    : driveService_(driveService), entryCache_(entryCache), searchIndex_(searchIndex),
      offlineFilesStore_(offlineFilesStore), session_(session),
      transferManager_(transferManager)
{
}

QCoro::Task<> DriveState::reload()
{
    throw NotAvailableYetError(QStringLiteral("Reloading the folder listing"));
    co_return;
}

void DriveState::clearForProfileChange()
{
    // The listing arrives with the browser; until then only the location is cleared.
    currentFolderId_.clear();
}

void DriveState::enqueueUploads(const QStringList& paths, const QString& folderId)
{
    // All references are built before anything is queued: if the third of three paths is missing,
    // the first two are not queued either.
    QList<LocalFileRef> files;
    for (const QString& path : paths) {
        LocalFileRef file(path, folderId);
        if (!file.fingerprint || !QFileInfo(path).isFile())
            throw UploadSourceMissingError(path);
        files.append(std::move(file));
    }
    transferManager_.enqueueUploads(files);
    for (const QString& path : paths)
        reportQueuedMultipartUpload(QFileInfo(path).size(), session_.activeProfile());
    showQueuedForUploadSnackbar(static_cast<int>(paths.size()));
}

void DriveState::enqueueUploadsAndRun(const QStringList& paths)
{
    enqueueUploads(paths, currentFolderId_);
    runLogged(saveAndRunUploads());
}

QCoro::Task<> DriveState::saveAndRunUploads()
{
    // If saving fails, the runner is not started.
    co_await transferManager_.saveWaitingQueue();
    co_await transferManager_.uploadRunner().run();
}

} // namespace tessary
