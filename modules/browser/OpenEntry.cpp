#include "browser/OpenEntry.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

QCoro::Task<> openEntry(EntryActionContext, RemoteEntry)
{
    throw NotAvailableYetError(QStringLiteral("Opening files and folders"));
    co_return;
}

} // namespace tessary
