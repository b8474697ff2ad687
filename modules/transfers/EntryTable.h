#pragma once

#include "transfers/QueryMap.h"

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessary {

class SqliteDatabase;
class SqliteStatement;

// What the SQLite tables named "entries" (the offline store's, the search index's) share: rows in
// the form of RemoteEntry::toDbRow, and the pages the browser lists from them.

// Rows in one page of a listing read from an entries table.
constexpr qint64 entryPageSize = 1000;

// A where clause and the values bound to its "?", in order. The clause is always the code's own
// text; only the bound values come from a listing's query.
struct EntryFilter {
    QString condition;
    QStringList arguments;
};

// One folder's rows: "parent_id is null" at the root (no "folderId" in the query), else
// "parent_id = ?" with the folder's key.
EntryFilter folderEntryFilter(const QueryMap& query);

// Page `page` (from 1) of the rows that pass the filter, entryPageSize rows a page, folders
// first, then by the query's "orderBy" and "orderDir" (the names of an EntrySortColumn and an
// EntrySortDirection; name and asc when absent):
//   {"current_page": page, "last_page": the number of pages, at least 1, "data": [rows]}
// where a row is an object of its columns. Throws std::invalid_argument for a page below 1 or a
// sort of any other name, so no text of the query reaches the SQL, and DatabaseError when the
// table cannot be read.
nlohmann::ordered_json queryEntryPage(const SqliteDatabase& database, qint64 page, const QueryMap& query,
                                      const EntryFilter& filter);

// The parent_id of a key's row: the key of its containing folder, or null at the bucket root,
// where the root's listing looks for rows whose parent_id is null.
std::optional<QString> rowParentId(const QString& key);

// Binds one value of a row: a text, a whole number or null. The tables hold nothing else, so any
// other kind throws std::invalid_argument.
void bindRowValue(SqliteStatement& statement, const nlohmann::ordered_json& value);

} // namespace tessary
