#include "transfers/TransferManager.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

QCoro::Task<> TransferManager::uploadFile(LocalFileRef, FileTransferType, bool)
{
    throw NotAvailableYetError(QStringLiteral("Direct uploads"));
    co_return;
}

} // namespace tessary
