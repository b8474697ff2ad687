/*
 * Awaits three loads strictly one after another through a local helper that turns an exception
 * into a warning and a false overall result.
 */
#include "shell/ProfileQueues.h"

#include "platform/Logger.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/TransferManager.h"

namespace tessary {

QCoro::Task<bool> loadProfileQueues(TransferManager& transfers, OfflineFilesStore& offline,
                                    std::function<void(const QString&)> onLoad)
{
    bool allLoaded = true;
    // Capturing by reference is sound because each task made here is awaited before this
    // function's frame ends.
    const auto load = [&](const QString& name, QCoro::Task<> task) -> QCoro::Task<> {
        if (onLoad)
            onLoad(name);
        try {
            // An exception from the load surfaces at this await, so it must stay inside the try.
            co_await std::move(task);
        } catch (const std::exception& error) {
            allLoaded = false;
            instanceLogger().warning(name + QStringLiteral(" failed: ") + QString::fromUtf8(error.what()));
        }
    };
    co_await load(QStringLiteral("TransferManager.loadTransfers"), transfers.loadTransfers());
    co_await load(QStringLiteral("TransferManager.loadWaitingQueue"), transfers.loadWaitingQueue());
    co_await load(QStringLiteral("OfflineFilesStore.loadOfflineIds"), offline.loadOfflineIds());
    co_return allLoaded;
}

} // namespace tessary
