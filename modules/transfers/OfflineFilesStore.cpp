#include "transfers/OfflineFilesStore.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

QCoro::Task<> OfflineFilesStore::loadOfflineIds()
{
    throw NotAvailableYetError(QStringLiteral("Loading the offline entries"));
    co_return;
}

} // namespace tessary
