#pragma once

#include "transfers/RemoteEntry.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tessary {

// The entries picked in the listing, by id, in the order they were picked: the entry menu's rules
// read the first. An id stays picked when its entry leaves the listing, until the selection is
// cleared.
class EntrySelection {
public:
    const QStringList& ids() const { return ids_; }
    bool isEmpty() const { return ids_.isEmpty(); }
    bool contains(const QString& id) const { return ids_.contains(id); }

    // Adds the id at the end, or removes it; false when it already was so.
    bool set(const QString& id, bool selected);
    // Every listed entry, folders included, in listing order, in place of the picked ones.
    void selectAll(const QList<RemoteEntry>& entries);
    void clear() { ids_.clear(); }

private:
    QStringList ids_;
};

} // namespace tessary
