#include "backup/BackupService.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

namespace {

const QString mediaBackup = QStringLiteral("Media backup");

} // namespace

QCoro::Task<bool> BackupService::readAutoBackupFlag()
{
    throw NotAvailableYetError(mediaBackup);
    co_return false;
}

QCoro::Task<> BackupService::resumeBackup()
{
    throw NotAvailableYetError(mediaBackup);
    co_return;
}

QCoro::Task<> BackupService::closeBoxes()
{
    throw NotAvailableYetError(mediaBackup);
    co_return;
}

void BackupService::cancel()
{
    throw NotAvailableYetError(mediaBackup);
}

void BackupService::resetState()
{
    throw NotAvailableYetError(mediaBackup);
}

} // namespace tessary
