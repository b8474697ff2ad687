#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <functional>

namespace tessary {

class OfflineFilesStore;
class TransferManager;

// Loads the active profile's transfer map, then its waiting queue, then its offline ids; each
// failure is logged and the next load still runs. Completes with whether all three loaded: a
// caller must not start folder sync otherwise, since a later load would replace the queue the sync
// fills. onLoad hears each load's name as it starts.
QCoro::Task<bool> loadProfileQueues(TransferManager& transfers, OfflineFilesStore& offline,
                                    std::function<void(const QString&)> onLoad = {});

} // namespace tessary
