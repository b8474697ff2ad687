#pragma once

#include "browser/DriveService.h"
#include "core/AppDirectories.h"
#include "core/AppSettings.h"
#include "core/NotificationService.h"
#include "sync/SyncStateRepository.h"
#include "transfers/DownloadService.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadService.h"

#include <QTemporaryDir>
#include <memory>

namespace tessary::test {

// The services a download runs through (settings with an active profile, the download service, a
// transfer manager saving into a throw-away box store), built as start-up builds them.
struct DownloadHarness {
    explicit DownloadHarness(const StorageProfile& profile);
    ~DownloadHarness();

    // The transfer of that key, which must be a download.
    const DownloadTransfer& transfer(const QString& fingerprint) const;

    QTemporaryDir boxDir;
    AppSettings settings;
    AppDirectories directories;
    NotificationService notifications;
    DriveService drive;
    SyncStateRepository syncState{directories};
    DownloadService downloads{drive, syncState, settings};
    UploadService uploads{syncState, settings};
    std::unique_ptr<TransferManager> manager;
};

} // namespace tessary::test
