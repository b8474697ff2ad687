#include "account/EnrolmentReporter.h"

#include "core/AppSettings.h"
#include "core/ServicesNotAvailable.h"

#include <iostream>

namespace tessary {

QCoro::Task<bool> EnrolmentReporter::report(QString feature, std::optional<StorageProfile>)
{
    if (!settings_.isLoaded() || !settings_.analyticsEnabled())
        co_return false;
    const NotAvailableYetError missing(QStringLiteral("Reporting feature usage (") + feature + QLatin1Char(')'));
    std::cerr << "Feature usage report failed: " << missing.what() << std::endl;
    co_return false;
}

} // namespace tessary
