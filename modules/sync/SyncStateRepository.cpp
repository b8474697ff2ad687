#include "sync/SyncStateRepository.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

QCoro::Task<qint64> SyncStateRepository::insert(SyncStateEntry)
{
    throw NotAvailableYetError(QStringLiteral("Recording sync state"));
    co_return 0;
}

QCoro::Task<int> SyncStateRepository::setRemoteServerModified(QString, QDateTime)
{
    throw NotAvailableYetError(QStringLiteral("Recording sync state"));
    co_return 0;
}

} // namespace tessary
