#pragma once

#include "transfers/TransferManager.h"

#include <QString>
#include <functional>

namespace tessary::test::kill {

// The moments the upload runner's kill tests kill the child at (sixty small files in batches of
// ten, or one big file), each reached at a change of the manager or of its stored waiting queue
// (-1 while nothing is stored).
struct KillMoment {
    const char* name;
    std::function<bool(const TransferManager& manager, qsizetype storedQueueSize)> reached;
    // An upload the parent's proxy keeps running, so the moment comes while it runs, however fast
    // the others are.
    const char* heldFile = nullptr;
};

inline int completed(const TransferManager& manager)
{
    int count = 0;
    for (const QString& key : manager.transfers().keys())
        count += transferBase(*manager.transfers().find(key)).status == TransferQueueStatus::completed;
    return count;
}

inline const KillMoment killMoments[] = {
    // The first batch was taken into the map; no upload has ended.
    {"batchTaken", [](const TransferManager& m, qsizetype) { return m.transfers().size() == 10 && completed(m) == 0; }},
    // The stored queue no longer holds uploads that still run (one of the first batch never ends).
    {"runningLeftStoredQueue",
     [](const TransferManager& m, qsizetype stored) { return stored >= 0 && completed(m) < 60 - stored; }, "f05.bin"},
    // The first upload ended: the map's debounced save is pending.
    {"firstDone", [](const TransferManager& m, qsizetype) { return completed(m) == 1; }},
    // The second batch ended and the third is not taken yet.
    {"betweenBatches", [](const TransferManager& m, qsizetype) { return completed(m) == 20; }},
    // Halfway through the fourth batch.
    {"midBatch", [](const TransferManager& m, qsizetype) { return completed(m) == 35; }},
    {"lastBatch", [](const TransferManager& m, qsizetype) { return completed(m) == 55; }},
    // A tenth of the one upload is sent, so at least one part of it is stored.
    {"partsStored",
     [](const TransferManager& m, qsizetype) {
         return m.transfers().size() == 1 &&
                transferBase(*m.transfers().find(m.transfers().keys().first())).progress.percentage >= 10;
     }},
};

inline const KillMoment* killMomentNamed(const QString& name)
{
    for (const KillMoment& moment : killMoments)
        if (name == QLatin1String(moment.name))
            return &moment;
    return nullptr;
}

} // namespace tessary::test::kill
