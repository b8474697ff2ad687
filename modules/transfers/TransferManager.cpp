#include "transfers/TransferManager.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

TransferManager::TransferManager(NotificationService& notifications, DownloadService& downloadService,
                                 UploadService& uploadService, AppSettings& settings)
    : notifications_(notifications), downloadService_(downloadService),
      uploadService_(uploadService), settings_(settings)
{
}

QCoro::Task<> TransferManager::loadTransfers()
{
    throw NotAvailableYetError(QStringLiteral("Loading the stored transfers"));
    co_return;
}

QCoro::Task<> TransferManager::loadWaitingQueue()
{
    throw NotAvailableYetError(QStringLiteral("Loading the waiting upload queue"));
    co_return;
}

QCoro::Task<> TransferManager::dispose()
{
    // No transfer is ever held yet, so there is no pending save to flush.
    co_return;
}

} // namespace tessary
