#pragma once

#include "storage/StorageProfile.h"
#include "transfers/QueryMap.h"
#include "transfers/RemoteEntry.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>

namespace tessary {

class OfflineFilesStoreDatabase;
class ProfileSession;
class TransferManager;
struct AppDirectories;

// Downloads one entry (decrypted) into a local file as an offline transfer and completes with
// the transfer's fingerprint once the download has ended, done or failed (a failed download
// leaves no file). Wired to TransferManager's download of an entry.
using OfflineDownload = std::function<QCoro::Task<QString>(RemoteEntry entry, QString localPath)>;

// The remote files and folders kept offline, per profile: copies under
// <data>/<profile key>/offline-files/ and their rows in <data>/<profile key>/offline_files.sql
// (table "entries"), where the profile key is the hex SHA-256 of host + "|" + bucketName.
class OfflineFilesStore : public QObject {
    Q_OBJECT
public:
    // The session names the active profile that the store's actions work for.
    OfflineFilesStore(const AppDirectories& directories, ProfileSession& session, TransferManager& transferManager,
                      OfflineDownload download = {});
    ~OfflineFilesStore() override;

    void setDownload(OfflineDownload download) { download_ = std::move(download); }

    // The open database of the profile, opened and upgraded on first use
    // and kept open for the rest of the run.
    OfflineFilesStoreDatabase& openOfflineDatabase(const StorageProfile& profile);

    // Starts making every entry offline (a folder with everything below it) for the active profile
    // and returns; each walk reports its own failure.
    void makeOffline(const QList<RemoteEntry>& entries);
    // One entry's walk for the given profile; completes when its downloads and rows are done.
    // Files of a folder download one after another; a row is written even when its download
    // failed. The walk stops when the entry is removed meanwhile or another profile becomes
    // active.
    QCoro::Task<> makeEntryOffline(RemoteEntry entry, StorageProfile profile);

    // Removes the entries' rows, the rows of everything below the folders among them, and their
    // copies; cancels and forgets the entries' own transfers. An empty list does nothing.
    QCoro::Task<> removeOffline(QList<RemoteEntry> entries);

    // Every id of the table, or the ids of rows whose parent_id starts with one of the parent ids
    // (compared exactly, case included).
    QCoro::Task<QStringList> listOfflineIds(std::optional<QStringList> parentIds = std::nullopt);
    // Page `page` of the profile's offline entries in one folder, the offline root's without a
    // "folderId" in the query: {"current_page", "last_page", "data"} as queryEntryPage reads it.
    QCoro::Task<nlohmann::ordered_json> queryPage(StorageProfile profile, qint64 page, QueryMap query);
    // Android and iOS: reloads offlineIds from the table; elsewhere nothing.
    QCoro::Task<> loadOfflineIds();

    const QStringList& offlineIds() const { return offlineIds_; }
    // Sign-out: forgets the ids in memory only, without notifying; the table and the copies stay
    // for the profile's next activation.
    void clearForSignOut() { offlineIds_ = QStringList(); }
    bool isMarkedOffline(const RemoteEntry& entry) const { return offlineIds_.contains(entry.id); }

    // The places of the profile.
    QString offlineFilesDirectory(const StorageProfile& profile) const;
    // Hex SHA-256 of the id, "." and the id's extension without its leading dots (an extension
    // that is over-long or holds control characters is cut to a safe one).
    static QString offlineFileName(const QString& id);
    QString offlineFilePath(const RemoteEntry& entry, const StorageProfile& profile) const;

    // Whether the copy is complete: its length is the listed size, the listed size less a 16-byte
    // envelope tag, or (for an encrypted profile) the plain size of an rclone-encrypted object of
    // the listed size. The entry must carry its size.
    bool isFullyDownloaded(const RemoteEntry& entry) const;
    std::optional<QString> offlineFileFor(const RemoteEntry& entry) const;

Q_SIGNALS:
    void changed();

private:
    struct Walk;

    QCoro::Task<> makeFileOffline(RemoteEntry entry, const StorageProfile& profile, Walk& walk);
    QCoro::Task<> makeFolderOffline(const RemoteEntry& folder, const StorageProfile& profile, Walk& walk);
    void storeRow(const StorageProfile& profile, const RemoteEntry& entry);
    void removeOfflineId(const QString& id);

    const AppDirectories& directories_;
    ProfileSession& session_;
    TransferManager& transferManager_;
    OfflineDownload download_;
    QHash<QString, std::shared_ptr<OfflineFilesStoreDatabase>> databases_;
    QStringList offlineIds_;
    QList<std::shared_ptr<Walk>> walks_;
};

} // namespace tessary
