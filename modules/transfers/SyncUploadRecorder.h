#pragma once

#include "storage/StorageProfile.h"

#include <QDateTime>
#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

// A finished sync upload, for folder sync to record as the state both sides agree on.
struct SyncUpload {
    QString plainKey; // the plain object key
    QString localPath;
    QDateTime localModified; // of the content that was sent
    QString eTag;
    StorageProfile profile;
};

// What folder sync keeps of the uploads it started. Folder sync sits above the transfers, so it
// implements this and start-up hands it to the upload service.
class SyncUploadRecorder {
public:
    virtual ~SyncUploadRecorder() = default;
    virtual QCoro::Task<> recordUpload(SyncUpload upload) = 0;
};

} // namespace tessary
