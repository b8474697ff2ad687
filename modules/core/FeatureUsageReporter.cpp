#include "core/FeatureUsageReporter.h"

#include "core/CrashReporter.h"

namespace tessary {

namespace {

std::function<FeatureUsageReporter&()>& lookupSlot()
{
    static std::function<FeatureUsageReporter&()> lookup;
    return lookup;
}

} // namespace

void startFeatureUseReport(FeatureUsageReporter& reporter, const QString& feature, std::optional<StorageProfile> profile)
{
    startReported(QStringLiteral("Feature usage report"),
                  [](FeatureUsageReporter& r, QString name, std::optional<StorageProfile> p) -> QCoro::Task<> {
                      co_await r.report(std::move(name), std::move(p));
                  }(reporter, feature, std::move(profile)));
}

void setFeatureUsageReporterLookup(std::function<FeatureUsageReporter&()> lookup)
{
    lookupSlot() = std::move(lookup);
}

void reportFeatureUse(const QString& feature, std::optional<StorageProfile> profile)
{
    if (lookupSlot())
        startFeatureUseReport(lookupSlot()(), feature, std::move(profile));
}

} // namespace tessary
