#include "backup/BackgroundBackupService.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

QCoro::Task<bool> BackgroundBackupService::setForegroundServiceEnabled()
{
    throw NotAvailableYetError(QStringLiteral("The background backup host"));
    co_return false;
}

} // namespace tessary
