#pragma once

#include "sync/SyncEnums.h"

#include <QString>

namespace tessary {

// What the conflicts screen offers for a conflict kind.
enum class ConflictAction { none, deleteEntry, markForUpload };

// The English label of a mode, as the add-pair dialog and the pair tiles show it.
QString syncModeLabel(SyncMode mode);
// The English label of a conflict kind, as the conflicts screen shows it.
QString conflictLabel(ConflictType type);
ConflictAction conflictAction(ConflictType type);

} // namespace tessary
