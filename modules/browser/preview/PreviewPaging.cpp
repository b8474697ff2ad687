/*
 * Finds the neighbour of the shown entry in a listing and turns a drag's velocity into a paging
 * direction, both without keeping state.
 */
#include "browser/preview/PreviewPaging.h"

#include <algorithm>

namespace tessary {

std::optional<RemoteEntry> pagedEntry(const QList<RemoteEntry>& entries, const QString& currentId,
                                      PageDirection direction)
{
    const auto current = std::find_if(entries.begin(), entries.end(),
                                      [&](const RemoteEntry& entry) { return entry.id == currentId; });
    // With -1 for an unknown id, next targets 0 and previous -2, which the range test rejects. In
    // an empty listing even target 0 is out of range.
    const qsizetype position = current == entries.end() ? -1 : current - entries.begin();
    const qsizetype target = direction == PageDirection::next ? position + 1 : position - 1;
    if (target < 0 || target >= entries.size())
        return std::nullopt;
    return entries.at(target);
}

std::optional<PageDirection> dragPageDirection(double velocity)
{
    if (velocity < 0)
        return PageDirection::previous;
    if (velocity > 0)
        return PageDirection::next;
    return std::nullopt;
}

} // namespace tessary
