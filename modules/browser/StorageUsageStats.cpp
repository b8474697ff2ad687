#include "browser/StorageUsageStats.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

QCoro::Task<> StorageUsageStats::fetch()
{
    throw NotAvailableYetError(QStringLiteral("Fetching the storage usage"));
    co_return;
}

} // namespace tessary
