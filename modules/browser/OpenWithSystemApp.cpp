/*
 * Fails each call with NotAvailableYetError; the co_return makes this a coroutine, so the awaiter
 * receives it.
 */
#include "browser/OpenWithSystemApp.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

QCoro::Task<> openWithSystemApp(EntryActionContext, RemoteEntry)
{
    throw NotAvailableYetError(QStringLiteral("Opening a file in its application"));
    co_return;
}

} // namespace tessary
