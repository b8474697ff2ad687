#pragma once

#include "transfers/SyncUploadRecorder.h"

namespace tessary {

class SyncStateRepository;

// Records a sync upload in the sync-state database of the upload's profile: the row of the
// uploaded file (remoteId = the plain key), then the row's remoteServerModified from the listed
// object whose ETag (quotes trimmed) equals the upload's.
class SyncStateRecorder : public SyncUploadRecorder {
public:
    explicit SyncStateRecorder(SyncStateRepository& repository) : repository_(repository) {}

    QCoro::Task<> recordUpload(SyncUpload upload) override;

private:
    SyncStateRepository& repository_;
};

} // namespace tessary
