#pragma once

#include "core/FeatureUsageReporter.h"
#include "core/UsageFeature.h"

#include <QUrl>
#include <chrono>

namespace tessary {

class AppSettings;

// Where the feature enrolment report goes. An empty address sends nothing.
struct EnrolmentOptions {
    QString address;
    // Nobody waits for a report, yet each one must end: a peer that never answers is given up.
    std::chrono::milliseconds timeout = std::chrono::seconds(30);
};

// The options of this installation: the address is the enrolment endpoint's base address from the
// environment variable TESSARY_ENROLMENT_URL (reports go to its path "/feature"); unset means off.
EnrolmentOptions configureEnrolment();

// The body of one report, in the order the endpoint reads its keys.
struct FeatureUsageReport {
    QString installationId;
    QString accessKeyHash;
    QString featureName;
    QString platform;
    QString version;
};

// The app's feature-usage reporter: tells the enrolment endpoint, once per feature and
// installation, that a feature was used. A marker under the secure key "enrolment-" + the
// feature's name (the acceptance time in milliseconds) remembers each feature the endpoint
// accepted; without one the next use reports again.
class EnrolmentReporter : public FeatureUsageReporter {
public:
    explicit EnrolmentReporter(AppSettings& settings, EnrolmentOptions options = configureEnrolment());

    // Completes with true when the endpoint accepted the report (status 200) and the marker was
    // written. Sends nothing while the "App usage" switch (analyticsEnabled) is off, as the switch
    // promises, nor without an address, for a name that is no UsageFeature, or when the feature's
    // marker exists or cannot be read. Every failure (no profile given and none active, no
    // network, no answer, a locked keyring) is printed to the console and completes with false.
    QCoro::Task<bool> report(QString feature, std::optional<StorageProfile> profile = std::nullopt) override;

private:
    // The body for the feature; the access key hash is the given profile's, else the active one's.
    QCoro::Task<FeatureUsageReport> buildReport(UsageFeature feature, std::optional<StorageProfile> profile) const;
    // Posts the body; completes with the reply's HTTP status, throws when there is none.
    QCoro::Task<int> postFeatureUsage(QUrl url, FeatureUsageReport body) const;

    AppSettings& settings_;
    EnrolmentOptions options_;
};

} // namespace tessary
