#include "storage/ProfileSettingSwitches.h"

#include "core/ServicesNotAvailable.h"

namespace tessary {

namespace {
QCoro::Task<> notYet()
{
    throw NotAvailableYetError(QStringLiteral("Profile switches"));
    co_return;
}
} // namespace

QCoro::Task<> setMultipartUploadEnabled(bool) { co_await notYet(); }
QCoro::Task<> setMd5VerificationEnabled(bool) { co_await notYet(); }
QCoro::Task<> setSupportVersioning(bool) { co_await notYet(); }

QCoro::Task<std::optional<bool>> showWarningOnce(QString, QString, QString, QString)
{
    co_await notYet();
    co_return std::nullopt;
}

void rememberWarningDismissed(const QString&) {}

} // namespace tessary
