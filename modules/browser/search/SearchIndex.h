#pragma once

#include "core/ProfileDatabases.h"
#include "storage/StorageProfile.h"
#include "transfers/QueryMap.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessary {

struct AppDirectories;

// The local search index: every object of a profile's bucket with its plain path, since S3
// cannot search by name and encrypted keys cannot be searched at all. It lives in
// "file-entries-2.sql" (table "entries", rows as RemoteEntry::toDbRow writes them) in the
// profile's data folder; searches and type filters page through it. A change notifier:
// changed() whenever rebuilding changes.
class SearchIndex : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool rebuilding READ rebuilding NOTIFY changed)
public:
    // Folder rows are written after the listing in transactions of this many rows.
    static constexpr qsizetype folderBatchSize = 1000;
    // Followed by profileKeyFingerprint(profile, false): the time of the last successful rebuild.
    static inline const QString refreshTimePreference = QStringLiteral("lastCacheRefreshTimestampMs");

    explicit SearchIndex(const AppDirectories& directories);

    bool rebuilding() const { return rebuilding_; }

    // The profile's index, made (version 1) and opened on first use and kept open for the run;
    // profiles of the same host and bucket share it. A failed open is not kept, so the next use
    // tries again (ProfileDatabases).
    SqliteDatabase& openDatabase(const StorageProfile& profile) { return databases_.open(profile); }

    // Walks the profile's bucket into its index, with toasts for the user. Everything the
    // rebuild touches is the profile's (its file, client, names decrypted with its key and its
    // refresh time), even when another profile becomes active meanwhile. While a rebuild runs,
    // another only says so. A failure is logged and shown, never thrown; the rows written before
    // it stay, and the refresh time is stored only after a successful walk.
    QCoro::Task<> rebuild(StorageProfile profile);

    // Replaces the index's rows with the objects of the profile's bucket and the folders that
    // hold them (share manifests under ".aashare" left out). The rows of each listing page are
    // committed together before the next page is asked for, so a query meanwhile sees the rows so
    // far and a failure keeps them.
    QCoro::Task<> walkBucket(StorageProfile profile);

    // Page `page` of the index: with a "type" or a "query" in the query map, the rows of that
    // type and with that text in their names (SQL LIKE: "%" and "_" match any text and any one
    // character) in the whole bucket; otherwise one folder's rows, the root's without a
    // "folderId". The page map of queryEntryPage.
    QCoro::Task<nlohmann::ordered_json> query(StorageProfile profile, qint64 page, QueryMap query);

    // The time of the profile's last successful rebuild, in milliseconds since the epoch, in the
    // preferences; none when never stored.
    static void storeRefreshTime(const StorageProfile& profile);
    static std::optional<qint64> readRefreshTime(const StorageProfile& profile);

Q_SIGNALS:
    void changed();

private:
    void setRebuilding(bool rebuilding);

    ProfileDatabases databases_;
    bool rebuilding_ = false;
};

} // namespace tessary
