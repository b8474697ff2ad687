#pragma once

#include "platform/SqliteDatabase.h"
#include "transfers/QueryMap.h"
#include "transfers/RemoteEntry.h"

#include <QString>
#include <QStringList>

namespace tessary {

// One profile's "offline_files.sql": the table "entries" that mirrors the remote tree of what is
// kept offline. One connection per file, kept open; every value is bound, never spliced into SQL.
class OfflineFilesStoreDatabase {
public:
    // SQLite's default limit is 32766 bound values; batches stay far below it.
    static constexpr qsizetype batchSize = 400;

    // Opens the file, creating the table (version 1) when the file has none yet (user_version 0),
    // then adds the filePath column when an older table lacks it.
    explicit OfflineFilesStoreDatabase(const QString& path);

    // Inserts the entry's row, replacing a row with the same id.
    void insertOrReplace(const RemoteEntry& entry);
    // Every id, in the table's order.
    QStringList allIds() const;
    // Ids of rows whose parent_id starts with one of the prefixes (exact, case-sensitive bytes).
    QStringList idsBelow(const QStringList& parentPrefixes) const;
    // Deletes the rows of these ids, all or none.
    void deleteIds(const QStringList& ids);
    // Page `page` of one folder's rows, the root's without a "folderId" in the query
    // (queryEntryPage).
    nlohmann::ordered_json folderPage(qint64 page, const QueryMap& query) const;
    // The stored row of an id, read back as an entry (RemoteEntry::fromJson: a stored value it
    // cannot read throws JsonFieldError naming the column).
    std::optional<RemoteEntry> entry(const QString& id) const;

    sqlite3* handle() const { return db_.handle(); }

private:
    void upgrade();

    SqliteDatabase db_;
};

} // namespace tessary
