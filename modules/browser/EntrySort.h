#pragma once

#include <QString>

namespace tessary {

// How a location's listing is ordered. Each has one value today; listing queries carry the
// value's name ("orderBy", "orderDir").
enum class EntrySortColumn { name };
enum class EntrySortDirection { asc };

QString entrySortColumnName(EntrySortColumn column);
QString entrySortDirectionName(EntrySortDirection direction);

} // namespace tessary
