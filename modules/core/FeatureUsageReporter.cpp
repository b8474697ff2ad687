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

void setFeatureUsageReporterLookup(std::function<FeatureUsageReporter&()> lookup)
{
    lookupSlot() = std::move(lookup);
}

void reportFeatureUse(const QString& feature, std::optional<StorageProfile> profile)
{
    if (!lookupSlot())
        return;
    startReported(QStringLiteral("Feature usage report"),
                  [](FeatureUsageReporter& reporter, QString name, std::optional<StorageProfile> p) -> QCoro::Task<> {
                      co_await reporter.report(std::move(name), std::move(p));
                  }(lookupSlot()(), feature, std::move(profile)));
}

} // namespace tessary
