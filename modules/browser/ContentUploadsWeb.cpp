// The add-content uploads of the web: picked files carry their contents, which stream up directly.
#include "browser/ContentUploads.h"

#include "transfers/TransfersNavigation.h"

namespace tessary {

QCoro::Task<> ContentUploads::uploadPickedStreams(QList<DroppedWebFile> files)
{
    for (const DroppedWebFile& file : files) {
        const qint64 size = co_await file.length();
        driveState_.startWebFileUpload(file, size);
    }
    showQueuedForUploadSnackbar(static_cast<int>(files.size()));
}

} // namespace tessary
