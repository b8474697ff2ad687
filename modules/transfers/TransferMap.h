#pragma once

#include "transfers/TransferRecords.h"

#include <QHash>
#include <QList>
#include <QString>

namespace tessary {

// The transfers of a manager keyed by fingerprint, in insertion order. Putting a value under an
// existing key replaces it in place. Copies are cheap (implicitly shared) and independent, so a
// screen iterating one copy is not disturbed when the manager swaps in another.
class TransferMap {
public:
    bool contains(const QString& key) const { return values_.contains(key); }
    // Nullptr when the key is absent. The pointer is valid until the map changes.
    AnyTransfer* find(const QString& key);
    const AnyTransfer* find(const QString& key) const;
    void put(const QString& key, AnyTransfer transfer);
    // A copy without the key.
    TransferMap without(const QString& key) const;

    const QList<QString>& keys() const { return keys_; }
    qsizetype size() const { return keys_.size(); }
    bool isEmpty() const { return keys_.isEmpty(); }

    // {key: transfer JSON, ...} in map order.
    nlohmann::ordered_json toJson() const;

private:
    QList<QString> keys_;
    QHash<QString, AnyTransfer> values_;
};

} // namespace tessary
