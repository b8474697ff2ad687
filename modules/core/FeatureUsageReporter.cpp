/*
 * Turns a feature report into started work whose result is ignored.
 */
#include "core/FeatureUsageReporter.h"

#include "core/CrashReporter.h"

namespace tessary {

void startFeatureUseReport(FeatureUsageReporter& reporter, const QString& feature, std::optional<StorageProfile> profile)
{
    // The lambda captures nothing because it is gone before the report ends. Its parameters live
    // on in the coroutine, but reporter is a reference and must outlive the report.
    startReported(QStringLiteral("Feature usage report"),
                  [](FeatureUsageReporter& r, QString name, std::optional<StorageProfile> p) -> QCoro::Task<> {
                      co_await r.report(std::move(name), std::move(p));
                  }(reporter, feature, std::move(profile)));
}

} // namespace tessary
