#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace tessary {

// How a location's listing is ordered. Each has one value today; listing queries carry the
// value's name ("orderBy", "orderDir"), and the local databases order their pages by it.
enum class EntrySortColumn { name };
enum class EntrySortDirection { asc };

QString entrySortColumnName(EntrySortColumn column);
QString entrySortDirectionName(EntrySortDirection direction);

// The value of a name as entrySort...Name gives it, or none for any other text.
std::optional<EntrySortColumn> entrySortColumnFromName(const QString& name);
std::optional<EntrySortDirection> entrySortDirectionFromName(const QString& name);

struct RemoteEntry;

// Orders a listing the way the local databases order their pages: folders first, then by the
// column in the direction. Names compare as SQLite's binary collation does (by code point), so a
// remote folder and its search results list alike. Entries that compare equal keep their order.
void sortEntries(QList<RemoteEntry>& entries, EntrySortColumn column, EntrySortDirection direction);

} // namespace tessary
