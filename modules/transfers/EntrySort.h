#pragma once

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

} // namespace tessary
