// The add-content uploads of the web: picked files carry their contents, which stream up directly.
#include "browser/uploads/ContentUploads.h"

#include "transfers/TransfersNavigation.h"

namespace tessary {

QCoro::Task<> ContentUploads::uploadPickedStreams(QList<DroppedWebFile> files)
{
    for (const DroppedWebFile& file : files) {
        const qint64 size = co_await file.length();
        folderUploads_.startWebFileUpload(file, size, driveState_.currentFolderId());
    }
    showQueuedForUploadSnackbar(static_cast<int>(files.size()));
}

} // namespace tessary
