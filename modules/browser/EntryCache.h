#pragma once

#include "transfers/RemoteEntry.h"

#include <QHash>
#include <QString>

namespace tessary {

// Every entry added to a listing since the last profile change, by entry id. Nothing is evicted;
// a profile change empties it.
class EntryCache {
public:
    explicit EntryCache(QHash<QString, RemoteEntry> entries = {}) : entries_(std::move(entries)) {}

    void clear() { entries_.clear(); }
    const QHash<QString, RemoteEntry>& entries() const { return entries_; }

private:
    QHash<QString, RemoteEntry> entries_;
};

} // namespace tessary
