#pragma once

namespace tessary {

// The two footer buttons of the destination picker.
enum class EntryMoveType { copy, move };

} // namespace tessary
