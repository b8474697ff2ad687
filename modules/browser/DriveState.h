#pragma once

#include <QObject>
#include <QCoro/QCoroTask>

namespace tessary {

class AppSettings;
class DriveService;
class EntryCache;
class OfflineFilesStore;
class SearchIndex;
class SyncRunner;
class TransferManager;

// The browser's central state: the listing shown, the selection and the current location.
class DriveState : public QObject {
    Q_OBJECT
public:
    DriveState(DriveService& driveService, EntryCache& entryCache, SearchIndex& searchIndex,
               OfflineFilesStore& offlineFilesStore, AppSettings& settings, SyncRunner& syncRunner,
               TransferManager& transferManager);

    // Clears the selection and the listing, then loads the current location again.
    QCoro::Task<> reload();
    // A profile change: empties the listing and clears the current location, without notifying.
    void clearForProfileChange();

private:
    DriveService& driveService_;
    EntryCache& entryCache_;
    SearchIndex& searchIndex_;
    OfflineFilesStore& offlineFilesStore_;
    AppSettings& settings_;
    SyncRunner& syncRunner_;
    TransferManager& transferManager_;
};

} // namespace tessary
