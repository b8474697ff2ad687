#pragma once

#include "transfers/RemoteEntry.h"

#include <QList>
#include <QString>
#include <optional>

namespace tessary {

enum class PageDirection { previous, next };

// The entry paging leads to from the entry with `currentId` in the listing: the one before or
// after it, folders included. An id not in the listing counts as standing before its first entry,
// so next goes to the first one and previous nowhere. None past either end.
std::optional<RemoteEntry> pagedEntry(const QList<RemoteEntry>& entries, const QString& currentId,
                                      PageDirection direction);

// The direction a horizontal drag pages in by its velocity at its end: a leftward fling
// (negative) to the previous entry, a rightward one to the next, none without a velocity.
std::optional<PageDirection> dragPageDirection(double velocity);

} // namespace tessary
