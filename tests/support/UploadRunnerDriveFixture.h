#pragma once

#include "browser/listing/DriveService.h"
#include "browser/listing/DriveState.h"
#include "browser/listing/EntryCache.h"
#include "browser/screens/LocationScreenState.h"
#include "browser/uploads/FolderUploads.h"
#include "browser/search/SearchIndex.h"
#include "core/AppSettings.h"
#include "platform/Preferences.h"
#include "support/RecordingUsageReporter.h"
#include "support/ScriptedPhotoGallery.h"
#include "support/UploadRunnerFixture.h"
#include "transfers/OfflineFilesStore.h"

#include <memory>

namespace tessary::test {

// The browser's upload entry points (FolderUploads, the drop handling of the folder screens) over
// the upload runner's manager and bucket; the usage reports handed to usageReporter_ are recorded.
class UploadRunnerDriveTest : public UploadRunnerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Waits until every transfer of the map has ended (completed or error) and the runner is idle.
    void waitForUploads() const;
    // The snackbar texts shown since the test started, without the "Queued ..." count of the
    // transfers screen's own snackbar.
    QStringList snackTexts() const;

    // Opens a folder location without loading it, as the folder screen does before its upload.
    void openFolder(const QString& folderId);

    DriveService drive_;
    EntryCache entryCache_;
    std::unique_ptr<SearchIndex> searchIndex_;
    std::unique_ptr<OfflineFilesStore> offlineFiles_;
    MemoryPreferences preferences_;
    std::unique_ptr<AppSettings> settings_;
    ScriptedPhotoGallery gallery_;
    QStringList syncedPaths_; // the object keys the state asked the sync runner about
    std::unique_ptr<DriveState> driveState_;
    RecordingUsageReporter usageReporter_;
    std::unique_ptr<FolderUploads> folderUploads_;
    std::unique_ptr<LocationScreenState> locationState_;
    QStringList snacks_;
    QMetaObject::Connection snackConnection_;
};

} // namespace tessary::test
