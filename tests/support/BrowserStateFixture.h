#pragma once

#include "browser/listing/BrowserParts.h"
#include "browser/listing/DriveService.h"
#include "browser/listing/DriveState.h"
#include "browser/listing/EntryCache.h"
#include "browser/editing/MoveCopyClipboard.h"
#include "browser/preview/PreviewState.h"
#include "browser/search/SearchIndex.h"
#include "browser/share/ShareLinkState.h"
#include "core/AppDirectories.h"
#include "core/NotificationService.h"
#include "core/Services.h"
#include "support/MemoryAppEnvironment.h"
#include "support/RecordingUsageReporter.h"
#include "support/ScriptedPhotoGallery.h"
#include "transfers/DownloadService.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadService.h"

#include <QTemporaryDir>

namespace tessary::test {

// A real browser state over the app's stores in memory and a temporary data folder, with the
// clipboard, the share-link state, the browser's parts over them all and a provider tree holding
// what the listing views read ("DriveState", "MoveCopyClipboard", "ShareLinkState", "AppSettings",
// "EntryCache", "OfflineFilesStore", "PreviewState", "SearchIndex", "AppDirectories",
// "FeatureUsageReporter"). Entries come
// in through the state's append operations; nothing reaches a server. The parts report feature
// uses to usageReports.
class BrowserStateFixture {
public:
    BrowserStateFixture();

    // The state shows a location of the kind, without loading it.
    void openLocation(Location location);
    // A file entry of the listing: the key's last segment as name and plain path.
    static RemoteEntry file(const QString& key, const QString& type, std::optional<qint64> size = std::nullopt);
    // The active profile, versioned unless told otherwise.
    void setVersioning(std::optional<bool> supportVersioning);
    // Keeps the entries offline as the offline store's table records them, and reloads its ids.
    void keepOffline(const QList<RemoteEntry>& entries);

    MemoryAppEnvironment env;
    QTemporaryDir dataDir;
    AppDirectories directories;
    NotificationService notifications;
    DownloadService downloads{env.session};
    UploadService uploads;
    TransferManager transfers{notifications, downloads, uploads, env.session};
    OfflineFilesStore offlineFiles{directories, env.session, transfers};
    DriveService drive;
    EntryCache entryCache;
    SearchIndex searchIndex{directories};
    ScriptedPhotoGallery gallery;
    DriveState driveState{drive, entryCache, searchIndex, offlineFiles, env.settings, env.session, transfers, gallery,
                          [](StorageProfile, QString) -> QCoro::Task<> { co_return; }};
    MoveCopyClipboard clipboard{driveState};
    PreviewState preview{offlineFiles, directories, drive, env.session,
                         [this]() -> FeatureUsageReporter& { return usageReports; }};
    ShareLinkState shareLink;
    RecordingUsageReporter usageReports;
    BrowserParts parts;
    Services services;
};

} // namespace tessary::test
