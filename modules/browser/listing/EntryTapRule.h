#pragma once

#include "browser/listing/Location.h"

#include <Qt>
#include <optional>

namespace tessary {

enum class EntryTapSource { row, tile };

// What a tap on an entry's row or tile does.
enum class EntryTapOutcome {
    open,                      // openEntry
    toggleSelection,           // a modifier tap on a tile
    reportAndToggleSelection,  // a modifier tap on a row: the feature "ctrlc_selection" first
};

// On desktop a tap with Control held toggles the selection; Qt reports the macOS Command key as
// Control, and does not tell the left Control key from the right one, so either selects.
EntryTapOutcome entryTapOutcome(Qt::KeyboardModifiers modifiers, EntryTapSource source);

// Whether a long press or a modifier tap may change the selection: not in search results, not
// while the move/copy destination picker is open.
bool canToggleSelection(std::optional<LocationKind> location, bool picking);

} // namespace tessary
