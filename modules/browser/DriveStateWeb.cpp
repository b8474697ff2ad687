// DriveState's web side: a drop on a folder screen of the web app carries the files' contents,
// which stream up outside the queue.
#include "browser/DriveState.h"

#include "core/AppGlobals.h"
#include "core/Feedback.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "storage/ObjectUpload.h"
#include "storage/PresignObjectUrl.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"
#include "storage/S3Client.h"
#include "transfers/TransferManager.h"
#include "transfers/TransfersNavigation.h"

#include <QFileInfo>
#include <QIODevice>

namespace tessary {

namespace {

// Streams one dropped file; the device lives as long as its upload.
QCoro::Task<> streamDroppedFile(TransferManager& manager, QByteArray url, std::unique_ptr<QIODevice> device,
                                qint64 size, QString extension, QString objectKey)
{
    // The manager gets a bare pointer, so this frame must own the device until the await ends.
    // Failures are caught here because the caller does not await this task.
    try {
        co_await manager.uploadDroppedFile(std::move(url), device.get(), size, std::move(extension), objectKey);
    } catch (const std::exception& error) {
        instanceLogger().warning("Drag&drop upload failed to start: " + objectKey, QString::fromUtf8(error.what()));
    }
}

} // namespace

QCoro::Task<> DriveState::uploadDroppedWebFiles(QList<DroppedWebFile> items)
{
    if (!Platform::receivesDroppedFileContents())
        co_return;
    // Files are taken one after another, but only up to the start of each stream; the streams
    // themselves may overlap. Moving items out leaves the list's size unchanged, so each file gets
    // the full count.
    for (DroppedWebFile& item : items)
        co_await uploadDroppedWebFile(std::move(item), static_cast<int>(items.size()));
}

QCoro::Task<> DriveState::uploadDroppedWebFile(DroppedWebFile item, int count)
{
    // Declared outside the try so the handler can read it; it stays 0 when the length cannot be
    // fetched.
    qint64 size = 0;
    try {
        const auto& profile = session_.activeProfile();
        if (!profile)
            throw NoActiveProfileError();
        // Key and URL are both worked out before the first co_await, so a change of folder or
        // profile while the length is fetched does not affect this file.
        const QString objectKey = currentFolderId() + encryptRemotePath(item.name, *profile);
        QByteArray url = presignObjectUrl(objectKey, appVersion(), true, profile->encryptionKey, *profile);
        size = co_await item.length();
        // "Photo.JPG" gives "jpg" and "a.tar.gz" gives "gz".
        const QString extension = stripLeadingDots(QFileInfo(item.name).suffix()).toLower();
        streamDroppedFile(transferManager_, std::move(url), item.open(), size, extension, objectKey);
        showQueuedForUploadSnackbar(count);
    } catch (const std::exception& error) {
        const QString text = QString::fromUtf8(error.what());
        instanceLogger().warning("Drag&drop exception: " + text);
        // The error text alone is not enough; the size or an absent MIME type must also point to a
        // folder. A size of 0 with an empty MIME type qualifies.
        const bool folder = text == QLatin1String("Exception: Could not load Blob from its URL. Has it been revoked?") &&
                            (size == 4096 || item.mimeType.isEmpty());
        showSnackMessage(folder ? QStringLiteral("Folder upload is not yet supported")
                                : QStringLiteral("Drag&drop upload has failed"));
    }
}

} // namespace tessary
