#include "account/AccountService.h"

#include "core/ServicesNotAvailable.h"
#include "platform/Logger.h"

namespace tessary {

QCoro::Task<> initAccountService()
{
    const NotAvailableYetError missing(QStringLiteral("The hosted account service"));
    instanceLogger().warning(QStringLiteral("Auth init has failed with: ") + QString::fromUtf8(missing.what()));
    co_return;
}

} // namespace tessary
