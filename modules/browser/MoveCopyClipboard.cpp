#include "browser/MoveCopyClipboard.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

QCoro::Task<> MoveCopyClipboard::start(EntryActionContext, bool, QList<RemoteEntry>)
{
    throw NotAvailableYetError(QStringLiteral("Moving and copying"));
    co_return;
}

} // namespace tessary
