/*
 * Keeps the picked ids in an ordered list. Single changes test membership first, so set never adds
 * an id twice and reports whether anything changed.
 */
#include "browser/listing/EntrySelection.h"

namespace tessary {

bool EntrySelection::set(const QString& id, bool selected)
{
    if (selected == contains(id))
        return false;
    if (selected)
        ids_.append(id);
    else
        ids_.removeAll(id);
    return true;
}

void EntrySelection::selectAll(const QList<RemoteEntry>& entries)
{
    QStringList ids;
    for (const RemoteEntry& entry : entries)
        ids.append(entry.id);
    ids_ = std::move(ids);
}

} // namespace tessary
