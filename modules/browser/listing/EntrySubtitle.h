#pragma once

#include "browser/listing/Location.h"
#include "transfers/RemoteEntry.h"

#include <QString>
#include <optional>

namespace tessary {

// The first line of an entry's subtitle: the folder path of its filePath, where a listing mixes
// folders (recent, search results, and the trash root of a versioned bucket, whose entries keep
// their paths); empty elsewhere and for an entry at the top level.
QString entryParentPathLine(const RemoteEntry& entry, std::optional<LocationKind> location,
                            std::optional<bool> supportVersioning);

// The detail line of an album row: the date of updated_at as stored (no conversion to local
// time) in the pattern, " · " and the size; empty for folders and when either is missing.
QString albumEntrySubtitleText(const RemoteEntry& entry, const QString& datePattern);

} // namespace tessary
