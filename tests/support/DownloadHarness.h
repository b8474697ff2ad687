#pragma once

#include "core/AppDirectories.h"
#include "core/NotificationService.h"
#include "storage/ProfileSession.h"
#include "transfers/DownloadService.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadService.h"

#include <QTemporaryDir>
#include <memory>

namespace tessary::test {

// The services a download runs through (a profile session with an active profile, the download service, a
// transfer manager saving into a throw-away box store), built as start-up builds them.
struct DownloadHarness {
    explicit DownloadHarness(const StorageProfile& profile);
    ~DownloadHarness();

    // The transfer of that key, which must be a download.
    const DownloadTransfer& transfer(const QString& fingerprint) const;

    QTemporaryDir boxDir;
    ProfileSession session;
    AppDirectories directories;
    NotificationService notifications;
    DownloadService downloads{session};
    UploadService uploads;
    std::unique_ptr<TransferManager> manager;
};

} // namespace tessary::test
