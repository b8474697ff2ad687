#include "browser/OpenEntry.h"

#include "browser/OpenFileEntry.h"
#include "core/ServicesNotAvailable.h"

namespace tessary {

QCoro::Task<> openEntry(EntryActionContext context, RemoteEntry entry)
{
    if (entry.type == QLatin1String("folder"))
        throw NotAvailableYetError(QStringLiteral("Opening folders"));
    co_await openFileEntry(std::move(context), std::move(entry));
}

} // namespace tessary
