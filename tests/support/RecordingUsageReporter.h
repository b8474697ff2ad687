#pragma once

#include "core/FeatureUsageReporter.h"

#include <QList>
#include <QStringList>

namespace tessary::test {

// A usage reporter that records each report instead of sending it, handed to what a test checks.
class RecordingUsageReporter : public FeatureUsageReporter {
public:
    struct Report {
        QString feature;
        std::optional<StorageProfile> profile;
    };

    RecordingUsageReporter() = default;
    RecordingUsageReporter(const RecordingUsageReporter&) = delete;
    RecordingUsageReporter& operator=(const RecordingUsageReporter&) = delete;

    QCoro::Task<bool> report(QString feature, std::optional<StorageProfile> profile) override
    {
        reports.append({std::move(feature), std::move(profile)});
        co_return true;
    }

    QStringList features() const
    {
        QStringList names;
        for (const Report& r : reports)
            names.append(r.feature);
        return names;
    }

    QList<Report> reports;
};

} // namespace tessary::test
