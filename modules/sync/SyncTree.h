#pragma once

#include "sync/SyncStateEntry.h"

#include <QHash>
#include <QList>
#include <QString>
#include <utility>

namespace tessary {

// A view of one side of a folder pair: entries by relative path, in the order they were found
// (an entry put again under a path it already has takes the old one's place).
class SyncTree {
public:
    using Item = std::pair<QString, SyncStateEntry>;

    void insert(const QString& rel, SyncStateEntry entry)
    {
        const auto found = positions_.constFind(rel);
        if (found != positions_.constEnd()) {
            items_[*found].second = std::move(entry);
            return;
        }
        positions_.insert(rel, items_.size());
        items_.append({rel, std::move(entry)});
    }
    bool contains(const QString& rel) const { return positions_.contains(rel); }
    // The entry under rel, or nullptr.
    const SyncStateEntry* find(const QString& rel) const
    {
        const auto found = positions_.constFind(rel);
        return found == positions_.constEnd() ? nullptr : &items_[*found].second;
    }
    qsizetype size() const { return items_.size(); }
    QList<Item>::const_iterator begin() const { return items_.cbegin(); }
    QList<Item>::const_iterator end() const { return items_.cend(); }

private:
    QList<Item> items_;
    QHash<QString, qsizetype> positions_;
};

} // namespace tessary
