#pragma once

#include "backup/AvailableAlbum.h"
#include "backup/CurrentUploadAsset.h"
#include "platform/MediaGallery.h"

#include <QList>
#include <QSet>
#include <QString>
#include <memory>

namespace tessary {

class S3CancelToken;

// The phase of the foreground backup pass; inBackground while the background run holds the lock.
enum class BackupProgressEnum { idle, inProgress, inBackground, done };

// "BackupProgressEnum." and the value's name.
QString toString(BackupProgressEnum progress);

// What the backup screens show. A value: the service replaces it as a whole.
struct BackupState {
    BackupProgressEnum progress = BackupProgressEnum::idle;
    double progressPercent = 0; // of the current upload
    std::shared_ptr<S3CancelToken> cancelToken; // cancels the running pass
    bool autoBackup = false;        // mirror of "isAutoBackup"
    bool backgroundBackup = false;  // whether the host's background service is enabled
    // Copied from the box and carried; nothing acts on them.
    bool requireWifi = true;
    bool requireCharging = false;
    qint64 triggerDelayMs = 5000;
    QList<AvailableAlbum> availableAlbums;
    QList<AvailableAlbum> selectedAlbums;
    QList<AvailableAlbum> excludedAlbums;
    QList<MediaAsset> candidateAssets; // of the selected albums, less those of the excluded ones
    QSet<QString> uploadedAssetIds;
    QSet<QString> backedUpCandidateIds; // candidates already uploaded
    QSet<QString> candidateAssetIds;
    CurrentUploadAsset currentUploadAsset = CurrentUploadAsset::placeholder();

    // The state a service starts with and returns to: a fresh cancel token, everything else as
    // the defaults above.
    static BackupState initial();
};

} // namespace tessary
