#include "browser/DriveState.h"

#include "core/Feedback.h"
#include "core/ServicesNotAvailable.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "storage/ProfileSession.h"
#include "storage/S3Client.h"
#include "transfers/FileUploadTask.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadRunner.h"
#include "transfers/TransfersNavigation.h"
#include "transfers/UploadSetup.h"

#include <QFileInfo>
#include <QIODevice>

namespace tessary {

namespace {

// Runs the upload runner for a caller that does not wait, so that its failure is logged.
QCoro::Task<> runLogged(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("The upload runner stopped"), QString::fromUtf8(error.what()));
    }
}

// Streams one dropped file; the device lives as long as its upload.
QCoro::Task<> streamDroppedFile(TransferManager& manager, std::unique_ptr<QIODevice> device, qint64 size,
                                QString extension, QString objectKey)
{
    try {
        co_await manager.uploadDroppedFile(device.get(), size, std::move(extension), objectKey);
    } catch (const std::exception& error) {
        instanceLogger().warning("Drag&drop upload failed to start: " + objectKey, QString::fromUtf8(error.what()));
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
    QList<LocalFileRef> files;
    for (const QString& path : paths) {
        LocalFileRef file(path, folderId);
        if (!file.fingerprint || !QFileInfo(path).isFile())
            throw UploadSourceMissingError(path);
        files.append(std::move(file));
    }
    transferManager_.enqueueUploads(files);
    showQueuedForUploadSnackbar(static_cast<int>(paths.size()));
}

void DriveState::enqueueUploadsAndRun(const QStringList& paths)
{
    enqueueUploads(paths, currentFolderId_);
    runLogged(saveAndRunUploads());
}

QCoro::Task<> DriveState::saveAndRunUploads()
{
    co_await transferManager_.saveWaitingQueue();
    co_await transferManager_.uploadRunner().run();
}

QCoro::Task<> DriveState::uploadDroppedWebFiles(QList<DroppedWebFile> items)
{
    if (!Platform::isWeb())
        co_return;
    for (DroppedWebFile& item : items)
        co_await uploadDroppedWebFile(std::move(item), static_cast<int>(items.size()));
}

QCoro::Task<> DriveState::uploadDroppedWebFile(DroppedWebFile item, int count)
{
    qint64 size = 0;
    try {
        const auto& profile = session_.activeProfile();
        if (!profile)
            throw NoActiveProfileError();
        const QString objectKey = objectKeyInFolder(currentFolderId_, item.name, *profile);
        size = co_await item.length();
        const QString extension = stripLeadingDots(QFileInfo(item.name).suffix()).toLower();
        streamDroppedFile(transferManager_, item.open(), size, extension, objectKey);
        showQueuedForUploadSnackbar(count);
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        instanceLogger().warning("Drag&drop exception: " + text);
        const bool folder = text == QLatin1String("Exception: Could not load Blob from its URL. Has it been revoked?") &&
                            (size == 4096 || item.mimeType.isEmpty());
        showSnackMessage(folder ? QStringLiteral("Folder upload is not yet supported")
                                : QStringLiteral("Drag&drop upload has failed"));
    }
}

} // namespace tessary
