#include "account/SignOut.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

QCoro::Task<> signOutToS3Login()
{
    throw NotAvailableYetError(QStringLiteral("Sign out"));
    co_return;
}

} // namespace tessary
