// The web side of folder uploads: a drop on a folder screen of the web app, and the web's file
// picker, carry the files' contents, which stream up outside the queue.
#include "browser/uploads/FolderUploads.h"

#include "core/Feedback.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "storage/ObjectUpload.h"
#include "storage/ProfileSession.h"
#include "storage/S3Client.h"
#include "transfers/TransferManager.h"
#include "transfers/TransfersNavigation.h"
#include "transfers/UploadSetup.h"

#include <QFileInfo>
#include <QIODevice>

namespace tessary {

namespace {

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

QCoro::Task<> FolderUploads::uploadDroppedWebFiles(QList<DroppedWebFile> items, QString folderKey)
{
    if (!Platform::receivesDroppedFileContents())
        co_return;
    for (DroppedWebFile& item : items)
        co_await uploadDroppedWebFile(std::move(item), static_cast<int>(items.size()), folderKey);
}

void FolderUploads::startWebFileUpload(DroppedWebFile item, qint64 size, const QString& folderKey)
{
    const auto& profile = session_.activeProfile();
    if (!profile)
        throw NoActiveProfileError();
    const QString objectKey = objectKeyInFolder(folderKey, item.name, *profile);
    const QString extension = stripLeadingDots(QFileInfo(item.name).suffix()).toLower();
    streamDroppedFile(transferManager_, item.open(), size, extension, objectKey);
}

QCoro::Task<> FolderUploads::uploadDroppedWebFile(DroppedWebFile item, int count, QString folderKey)
{
    std::optional<qint64> size;
    try {
        // Asked first for the message below: a dropped folder reads as 4096 bytes, if at all.
        size = co_await item.length();
        startWebFileUpload(item, *size, folderKey);
        showQueuedForUploadSnackbar(count);
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        instanceLogger().warning("Drag&drop exception: " + text);
        const bool folder = text == QLatin1String("Exception: Could not load Blob from its URL. Has it been revoked?") &&
                            (size.value_or(0) == 4096 || item.mimeType.isEmpty());
        showSnackMessage(folder ? QStringLiteral("Folder upload is not yet supported")
                                : QStringLiteral("Drag&drop upload has failed"));
    }
}

} // namespace tessary
