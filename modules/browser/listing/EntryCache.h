#pragma once

#include "transfers/RemoteEntry.h"

#include <QHash>
#include <QString>
#include <optional>

namespace tessary {

// Every entry added to a listing since the last profile change, by entry id. Nothing is evicted;
// a profile change empties it. Entries are values: a changed entry is put again under its id.
class EntryCache {
public:
    explicit EntryCache(QHash<QString, RemoteEntry> entries = {}) : entries_(std::move(entries)) {}

    std::optional<RemoteEntry> get(const QString& id) const;
    // Stores the entry under the id, replacing an earlier one, and returns it.
    const RemoteEntry& put(const QString& id, RemoteEntry entry);
    void clear() { entries_.clear(); }
    const QHash<QString, RemoteEntry>& entries() const { return entries_; }

private:
    QHash<QString, RemoteEntry> entries_;
};

} // namespace tessary
