#include "transfers/TransferManager.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

QCoro::Task<> TransferManager::runUploads()
{
    throw NotAvailableYetError(QStringLiteral("The upload runner"));
    co_return;
}

} // namespace tessary
