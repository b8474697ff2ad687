/*
 * Entry point of the rename dialog; its exception surfaces at co_await.
 */
#include "browser/EntrySheet.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

QCoro::Task<> showEntrySheet(EntryActionContext, RemoteEntry)
{
    throw NotAvailableYetError(QStringLiteral("Renaming"));
    co_return;
}

} // namespace tessary
