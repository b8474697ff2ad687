/*
 * Takes files dropped on a folder screen and sends them up into the folder current at the time of
 * the drop. onUrlsDropped() converts URLs to paths and joins onFilesDropped(), which reports the
 * use and then picks the path or the web content route by platform. Failures end in the log, and
 * for dropped paths also in a snack message.
 */
#include "browser/screens/LocationScreenState.h"

#include "core/FeatureUsageReporter.h"
#include "core/Feedback.h"
#include "platform/Logger.h"
#include "platform/Platform.h"

#include <QFileInfo>

namespace tessary {

namespace {

// The caller drops the returned task, so a failure has to be caught in here; it is logged and does
// not disturb the drop.
QCoro::Task<> reportQuietly(QCoro::Task<bool> report)
{
    try {
        co_await std::move(report);
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Could not report a feature's use"), QString::fromUtf8(error.what()));
    }
}

QCoro::Task<> uploadLogged(QCoro::Task<> upload)
{
    try {
        co_await std::move(upload);
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Drag&drop upload failed"), QString::fromUtf8(error.what()));
    }
}

} // namespace

LocationScreenState::LocationScreenState(DriveState& driveState, FolderUploads folderUploads,
                                         std::function<FeatureUsageReporter&()> usageReporter, QObject* parent)
    : QObject(parent), driveState_(driveState), folderUploads_(std::move(folderUploads)),
      usageReporter_(std::move(usageReporter))
{
}

void LocationScreenState::onFilesDropped(DropDetails details)
{
    // Runs before the drop is examined, so a drop that is refused later is reported as well.
    reportQuietly(usageReporter_().report(QStringLiteral("dragdrop")));
    if (Platform::receivesDroppedPaths())
        queueDroppedPaths(details.paths);
    else if (Platform::receivesDroppedFileContents())
        uploadLogged(folderUploads_.uploadDroppedWebFiles(std::move(details.webFiles), driveState_.currentFolderId()));
}

void LocationScreenState::onUrlsDropped(const QList<QUrl>& urls)
{
    DropDetails details;
    for (const QUrl& url : urls)
        details.paths.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    onFilesDropped(std::move(details));
}

void LocationScreenState::queueDroppedPaths(const QStringList& paths)
{
    // The whole list is checked before anything is queued, so one folder among three items stops
    // the other two as well.
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir()) {
            showSnackMessage(QStringLiteral("Folder upload via drag&drop is not yet supported."));
            return;
        }
    }
    try {
        folderUploads_.enqueueUploadsAndRun(paths, driveState_.currentFolderId());
    } catch (const std::exception& error) {
        // A dropped item that is no file (gone, or not local): nothing of the drop is queued.
        instanceLogger().warning(QStringLiteral("Drag&drop exception: ") + QString::fromUtf8(error.what()));
        showSnackMessage(QStringLiteral("Drag&drop upload has failed"));
    }
}

} // namespace tessary
