#pragma once

#include "browser/listing/DeviceAlbum.h"
#include "browser/listing/DriveService.h"
#include "browser/listing/EntryMoveType.h"
#include "browser/listing/EntrySelection.h"
#include "browser/listing/Location.h"
#include "browser/listing/PageInfo.h"
#include "storage/AppError.h"
#include "storage/StorageProfile.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

class QAbstractListModel;

namespace tessary {

class AppSettings;
class DriveEntryListModel;
class DriveService;
class EntryCache;
class OfflineFilesStore;
class PhotoGallery;
class ProfileSession;
class S3CancelToken;
class SearchIndex;
class TransferManager;

// Starts the path sync of every enabled folder pair whose remote prefix covers the object key
// (the sync runner's syncAffectedPairs; the sync module sits above the browser).
using AffectedPairsSync = std::function<QCoro::Task<>(StorageProfile profile, QString objectKey)>;

// The browser's central state: the location shown, its listing and paging, the selection, the
// device albums, the loading flag and the last listing error. A change notifier: changed() after
// every change the screens show; a few changes (opening a location, the profile switch) wait for
// the next notification on purpose.
class DriveState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasLocation READ hasLocation NOTIFY changed)
    Q_PROPERTY(QString locationKind READ locationKindName NOTIFY changed)
    Q_PROPERTY(QString locationTitle READ locationTitle NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyHint READ emptyHint NOTIFY changed)
    Q_PROPERTY(QString locationIcon READ locationIcon NOTIFY changed)
    Q_PROPERTY(QString folderName READ folderName NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QVariant lastError READ lastErrorValue NOTIFY changed)
    Q_PROPERTY(QVariantMap pageInfo READ pageInfoValue NOTIFY changed)
    Q_PROPERTY(bool pageApplied READ pageApplied NOTIFY changed)
    Q_PROPERTY(QStringList selectedIds READ selectedIdsValue NOTIFY changed)
    Q_PROPERTY(QAbstractListModel* entries READ entryModel CONSTANT)
public:
    // Next pages are fetched while less than this much of the listing is left below the view.
    static constexpr double nearEndExtent = 500;

    DriveState(DriveService& driveService, EntryCache& entryCache, SearchIndex& searchIndex,
               OfflineFilesStore& offlineFilesStore, AppSettings& appSettings, ProfileSession& session,
               TransferManager& transferManager, PhotoGallery& gallery, AffectedPairsSync syncAffectedPairs);
    ~DriveState() override;

    // ---- state ----
    const std::optional<Location>& location() const { return location_; }
    const QList<RemoteEntry>& entries() const { return entries_; }
    const PageInfo& pageInfo() const { return pageInfo_; }
    bool loading() const { return loading_; }
    const std::optional<AppError>& lastError() const { return lastError_; }
    const EntrySelection& selection() const { return selection_; }
    const QHash<QString, DeviceAlbum>& albums() const { return albums_; }
    // The albums of the map in the order the gallery listed them (the album list shows them so).
    QList<DeviceAlbum> albumsInOrder() const;
    const std::optional<DeviceAlbum>& selectedAlbum() const { return selectedAlbum_; }
    void setSelectedAlbum(std::optional<DeviceAlbum> album) { selectedAlbum_ = std::move(album); }
    // Whether a page has been appended to the listing since it was last emptied (resetListing,
    // reload). Remote pages never set a current page, so this, not pageInfo, tells a first load
    // from a next page.
    bool pageApplied() const { return pageApplied_; }
    QAbstractListModel* entryModel() const;

    // The object key of the folder the browser shows (the location's "folderId", ending with "/"),
    // or "" at the bucket root and without a location.
    QString currentFolderId() const;
    // The profile the current location's entries belong to: the received share's (the router
    // holds it while the share's page shows) in a SharedFilesLocation, else the active one.
    std::optional<StorageProfile> locationProfile() const;

    // A profile change: empties the listing and clears the location, without notifying; a load
    // under way applies nothing.
    void clearForProfileChange();
    // Empties the selection; notifies unless told not to.
    void clearSelection(bool notify = true);
    // Adds the id at the end of the selection or removes it, and notifies.
    void setEntrySelected(const QString& id, bool selected);
    // Selects every loaded entry, folders included, in listing order, and notifies. Entries of
    // pages not loaded yet stay unselected.
    void selectAllEntries();
    // The remote drive the state loads from; the entry actions change it through the same one.
    DriveService& driveService() const { return driveService_; }
    // A run over listed entries (a deletion, a restore) has ended, however it ended: the views
    // show the listing and the selection as the run left them.
    void endEntryRun() { notifyListeners(); }
    // The device gallery the albums location lists; its asset views draw from it too.
    PhotoGallery& gallery() const { return gallery_; }

    // ---- loads ----
    // Opens the location and starts its load without waiting (unless it has skipLoad). Opening
    // the location already shown (same name) does nothing unless it has forceReload. Listeners
    // hear of it when the load ends, or at once with skipLoad. With showMessages, a load may tell
    // the user what it needs (the gallery permission toast).
    void openLocation(Location location, bool showMessages = false);
    // Sets loading (telling loadStarted, not the listeners), loads the current page of the
    // current location (page 1 without one) and appends it. A load that a newer one replaced
    // applies nothing. Failures of the connection and of the
    // storage become lastError; any other failure is logged, becomes lastError and is rethrown.
    QCoro::Task<> loadFolder(bool showMessages = false);
    // Clears the selection (notifying), asks the view to scroll to its top, empties the listing
    // and loads its first page again.
    QCoro::Task<> reload();
    void scrollToTop() { Q_EMIT scrollToTopRequested(); }
    // Sorts the location's listing in that order: it is loaded again (reload). Throws
    // std::logic_error without a location.
    QCoro::Task<> sortListing(EntrySortColumn column, EntrySortDirection direction);

    // Empties entries and pageInfo, without notifying.
    void resetListing();
    // Types the entry (a "file" gets its media kind), caches it and appends it, without
    // notifying. Throws std::invalid_argument for an entry without a filePath.
    void addEntry(RemoteEntry entry);

    // Appending a load's result: each ends with lastError cleared, loading cleared and a
    // notification.
    void applyEntries(const QList<RemoteEntry>& entries);
    void applyRemotePage(const RemotePage& page);
    // A database page map {"current_page", "last_page", "data"}; none is an empty single page.
    void applyDbPage(const std::optional<nlohmann::ordered_json>& page);
    // The trash listing's JSON text; text that is not JSON counts as none.
    void applyTrashJson(const QByteArray& text);
    // A received share manifest's "files": each id decrypted with the share's profile gives the
    // filePath and name; "fullUrl" must be an http or https address (else ShareManifestError).
    void addSharedFiles(const nlohmann::ordered_json& files);

    // The view reports the extent of the listing left below its viewport (at least 0) as it
    // scrolls; near the end the next database page, else the next remote page, is loaded.
    Q_INVOKABLE void onScrollNearEnd(double extentLeft);
    // A finished upload: listed when it belongs to the open folder (root, folder, recent), and the
    // sub-folder through which it reaches the open folder listed once.
    void onUploadedEntry(const RemoteEntry& entry);
    // New entries after the listed folders; a listed folder is skipped, a listed id replaced in
    // place; each goes into the entry cache. The caller notifies.
    void insertEntries(const QList<RemoteEntry>& entries);
    // A changed entry (a stream address set) replaces the listed entry of its id, which keeps its
    // place (none listed: the listing stays as it is), and the entry cache's. Does not notify.
    void replaceEntry(const RemoteEntry& entry);

    // Sets a parameter of the location's query (none removes its value); with reload the listing
    // is loaded again. Nothing when the query already holds that value. Notifies.
    void setQueryParam(const QString& key, const std::optional<QString>& value, bool reload = true);
    // Drops the entries with these ids (a new list) and starts the path sync of each id without
    // waiting; notifies only when asked.
    void removeEntriesFromListing(const QStringList& ids, bool notify = false);
    // Copies or moves the entries into the destination folder (versioned unless the active
    // profile says otherwise); a move then drops them from the listing. Notifies.
    QCoro::Task<> copyOrMoveEntries(QList<RemoteEntry> entries, RemoteEntry destination, EntryMoveType moveType);

    // ---- creating and renaming (DriveStateEditing.cpp) ----
    // An empty file, or a folder, of that name in the folder shown (the root without one), put
    // into the listing after its folders (insertEntries) with a notification. A file also starts
    // the path sync of its key. Storage errors (a taken or invalid name) propagate.
    QCoro::Task<RemoteEntry> createFile(QString name);
    QCoro::Task<RemoteEntry> createFolder(QString name);
    // Renames the entry on the storage and gives the entry with its new id, path and name, which
    // replaces the listed one in place; the entry cache keeps it under the new id as well. A name
    // equal to the entry's own changes nothing and sends no request (a copy onto itself followed
    // by the delete would lose the object). A storage failure of the removal of the copied
    // versions goes to reportLateFailure; the rename stands. Then the path syncs of the old and
    // the new key run to their end.
    QCoro::Task<RemoteEntry> renameEntry(DriveService::LateFailureReport reportLateFailure, RemoteEntry entry,
                                         QString newName);

Q_SIGNALS:
    void changed();
    // The listing's view jumps to its top; nothing happens when no view listens.
    void scrollToTopRequested();
    // A load has set loading: the listing's views show their spinner (the first-load one in place
    // of the listing left behind, or the end one under a listing that gets its next page).
    void loadStarted();

private:
    // Tells every listener (the views) that the state changed.
    void notifyListeners() { Q_EMIT changed(); }

    struct LoadTicket;
    // What the listed names were read with: the active profile's connection and its encryption.
    struct NameKeys {
        QStringList connection; // bucket, key id, endpoint
        std::optional<SharedSecret> key;
        std::optional<bool> namesEncrypted;
        bool operator==(const NameKeys&) const = default;
    };
    static NameKeys nameKeysOf(const std::optional<StorageProfile>& profile);
    // The active profile's encryption switched on or off, or got another key, or its names are
    // encrypted or not: the listed names are stale, so the location is listed again. A switch to
    // another profile is left to the profile switch, which empties the browser itself.
    void onProfileSessionChanged();

    void finishAppend();
    // Starts a new load generation: the running load's request is cancelled and its result
    // dropped.
    std::shared_ptr<S3CancelToken> supersedeLoads();
    QCoro::Task<> startLoad(bool showMessages);
    QCoro::Task<> loadLocation(const LoadTicket& ticket, bool showMessages);
    QCoro::Task<> loadTrash(const LoadTicket& ticket, QueryMap query, const StorageProfile& profile);
    QCoro::Task<> loadAlbums(const LoadTicket& ticket, bool showMessages);
    void failLoad(const LoadTicket& ticket, const std::exception& error);
    bool isCurrent(const LoadTicket& ticket) const;
    std::optional<QString> subFolderPathOf(const RemoteEntry& entry) const;

    bool hasLocation() const { return location_.has_value(); }
    QString locationKindName() const;
    QString locationTitle() const { return location_ ? location_->title : QString(); }
    QString emptyTitle() const { return location_ ? location_->emptyTitle : QString(); }
    QString emptyHint() const { return location_ ? location_->emptyHint : QString(); }
    QString locationIcon() const { return location_ ? location_->icon : QString(); }
    QString folderName() const;
    QVariant lastErrorValue() const;
    QVariantMap pageInfoValue() const;
    QStringList selectedIdsValue() const { return selection_.ids(); }

    DriveService& driveService_;
    EntryCache& entryCache_;
    SearchIndex& searchIndex_;
    OfflineFilesStore& offlineFilesStore_;
    AppSettings& appSettings_;
    ProfileSession& session_;
    TransferManager& transferManager_;
    PhotoGallery& gallery_;
    AffectedPairsSync syncAffectedPairs_;

    std::shared_ptr<S3CancelToken> cancelToken_;
    quint64 loadGeneration_ = 0;
    std::optional<Location> location_;
    EntrySelection selection_;
    QHash<QString, DeviceAlbum> albums_;
    QStringList albumOrder_; // the ids of albums_ as the gallery listed them
    std::optional<DeviceAlbum> selectedAlbum_;
    QList<RemoteEntry> entries_;
    PageInfo pageInfo_;
    bool pageApplied_ = false;
    bool loading_ = false;
    std::optional<AppError> lastError_;
    NameKeys nameKeys_;
    DriveEntryListModel* entryModel_;
};

} // namespace tessary
