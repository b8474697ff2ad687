#include "account/AccountSession.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

std::optional<QString> AccountSession::currentUserId() const
{
    return std::nullopt;
}

QCoro::Task<> AccountSession::signOut()
{
    throw NotAvailableYetError(QStringLiteral("Signing out a hosted account"));
    co_return;
}

} // namespace tessary
